// The ARJ archive layer against Debian's arj: archives it makes, rewritten
// and read back by it. A test of its own, as the Windows suite cannot start
// arj.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/arj_archive.h"
#include "archive/rewrite_alone.h"
#include "archive/uploaded_archive.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine::archive {
namespace {

// Archives that Debian's arj makes: an archive comment, two copies of
// FILE_ID.DIZ in folders and a FILE_ID.ANS, coded by method 1. Each rewrite
// (the copies, the ANSI description, the comment) passes `arj t`, and
// `arj x` gives the new texts and every other member's bytes.
TEST(ArjArchive, RewritesWhatArjMadeSoThatArjReadsIt) {
  if (test::run_tool({"sh", "-c", "command -v arj"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: arj missing";
  }
  const test::ScratchDir dir;
  std::string notes;
  for (int i = 0; i < 60; ++i) notes += "Note " + std::to_string(i) + ": a line of the tool\r\n";
  const std::string ad = "Uploaded to Ye Olde BBS 555-1234\r\n";
  std::vector<std::pair<std::string, std::string>> files = {
      {"ART/FILE_ID.ANS", "\x1B[1;33mArt\x1B[0m\r\n" + ad},
      {"DOCS/file_id.diz", "Docs copy\r\n" + notes + ad},
      {"FILE_ID.DIZ", "Super Tool\r\n" + notes + ad},
      {"README.TXT", notes},
  };
  dir.make_dir("src");
  dir.make_dir("src/ART");
  dir.make_dir("src/DOCS");
  for (const auto& [name, bytes] : files) dir.write("src/" + name, bytes);
  dir.write("comment.txt", "Welcome\r\n" + ad);
  const std::string path = dir.path_of("up.arj");
  const test::BinaryRun made =
      test::run_tool({"arj", "a", "-r", "-y", "-m1", "-z" + dir.path_of("comment.txt"), path,
                      "FILE_ID.DIZ", "DOCS", "ART", "README.TXT"},
                     dir.path_of("src"));
  ASSERT_EQ(made.status, 0) << made.output;

  // What `arj x` gives, each file's path and bytes, in order of path.
  const auto extracted = [&] {
    std::filesystem::remove_all(dir.path_of("out"));
    dir.make_dir("out");
    std::vector<std::pair<std::string, std::string>> got;
    if (test::run_tool({"arj", "x", "-y", path}, dir.path_of("out")).status != 0) return got;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path_of("out"))) {
      if (!entry.is_regular_file()) continue;
      const std::string name =
          std::filesystem::relative(entry.path(), dir.path_of("out")).generic_string();
      got.emplace_back(name, dir.read("out/" + name).value());
    }
    std::sort(got.begin(), got.end());
    return got;
  };
  ASSERT_EQ(extracted(), files);
  const auto cut = [&ad](std::string text) { return text.erase(text.find(ad), ad.size()); };
  const auto commit =
      [&](const std::function<void(UploadedArchive&, store::ReplacementBatch&, std::error_code&)>&
              change,
          std::string_view member) {
        UploadedArchive archive = UploadedArchive::open(path, member);
        host::SystemDisk disk;
        store::ReplacementBatch batch(disk);
        std::error_code ec;
        change(archive, batch, ec);
        ASSERT_FALSE(ec) << ec.message() << " " << archive.copies().left_as_it_is;
        ASSERT_EQ(batch.commit().at(0).result, store::ReplacementBatch::Result::kReplaced);
        EXPECT_EQ(test::run_tool({"arj", "t", "-y", path}).status, 0);
      };

  commit(
      [&](UploadedArchive& archive, store::ReplacementBatch& batch, std::error_code& ec) {
        std::vector<std::optional<std::string>> texts;
        for (const DescriptionEntry& copy : archive.copies().copies)
          texts.push_back(cut(copy.bytes));
        ASSERT_EQ(texts.size(), 2u);
        archive.replace_copies(texts, batch, ec);
      },
      kDescriptionMember);
  files[1].second = cut(files[1].second);
  files[2].second = cut(files[2].second);
  EXPECT_EQ(extracted(), files);

  commit(
      [&](UploadedArchive& archive, store::ReplacementBatch& batch, std::error_code& ec) {
        ASSERT_EQ(archive.description().name, "ART/FILE_ID.ANS");
        archive.replace_copies({cut(archive.description().bytes)}, batch, ec);
      },
      "FILE_ID.ANS");
  files[0].second = cut(files[0].second);
  EXPECT_EQ(extracted(), files);

  commit(
      [&](UploadedArchive& archive, store::ReplacementBatch& batch, std::error_code& ec) {
        ASSERT_EQ(archive.comment(), "Welcome\r\n" + ad);
        archive.replace_comment("Welcome\r\n", batch, ec);
      },
      kDescriptionMember);
  EXPECT_EQ(extracted(), files);
  EXPECT_EQ(UploadedArchive::open(path).comment(), "Welcome\r\n");
  const std::string listed = test::run_tool({"arj", "l", path}).output;
  EXPECT_NE(listed.find("Welcome"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Ye Olde"), std::string::npos) << listed;
}

}  // namespace
}  // namespace quorvine::archive
