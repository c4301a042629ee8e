#include "archive/arj_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/arj_header.h"
#include "archive/arj_test_archive.h"
#include "archive/rewrite_alone.h"
#include "archive/uploaded_archive.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine::archive {
namespace {

using arj::test::archive_bytes;
using arj::test::header_bytes;
using arj::test::HeaderSpec;
using arj::test::main_spec;

const std::string kDiz = "Super Tool v1.0\r\nUploaded to The Night BBS\r\n";

HeaderSpec member(std::string name, std::string data) {
  HeaderSpec s;
  s.name = std::move(name);
  s.data = std::move(data);
  return s;
}

HeaderSpec diz() {
  HeaderSpec s = member("DOCS/FILE_ID.DIZ", kDiz);
  s.comment = "member comment";
  s.extended = {"extended bytes"};
  return s;
}

std::vector<HeaderSpec> members(const HeaderSpec& description) {
  return {member("README.TXT", "Read me first.\r\n"), description,
          member("TOOL.EXE", std::string(3000, '\x90'))};
}

TEST(ArjArchive, ReadsTheDescriptionAndRewritesOnlyItsMember) {
  const test::ScratchDir dir;
  for (const std::string& stub : {std::string(), "MZ" + std::string(70000, '\x90')}) {
    SCOPED_TRACE(stub.empty() ? "at the start" : "behind a stub");
    const std::string old = stub + archive_bytes(main_spec("archive comment"), members(diz()));
    dir.write("up.arj", old);
    UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"));
    ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
    EXPECT_EQ(archive.description().bytes, kDiz);
    EXPECT_EQ(archive.description().name, "DOCS/FILE_ID.DIZ");

    const std::string text = "Super Tool v1.0\r\n";
    const store::ReplacementBatch::Outcome done = rewrite_alone(archive, text);
    ASSERT_EQ(done.result, store::ReplacementBatch::Result::kReplaced) << done.error.message();
    HeaderSpec stored = diz();
    stored.data = text;
    EXPECT_EQ(dir.read("up.arj").value(),
              stub + archive_bytes(main_spec("archive comment"), members(stored)));
    EXPECT_EQ(read_uploaded_description(dir.path_of("up.arj")).bytes, text);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"up.arj"}) << "no temporary file is left";
  }
}

// A member written back as it is stored after the rewrite.
HeaderSpec stored(HeaderSpec spec, std::string text) {
  spec.data = std::move(text);
  spec.method = 0;
  spec.file_type = arj::kBinary;
  return spec;
}

// Every member named FILE_ID.DIZ (or the name asked for) in any case and
// folder is a copy, each written back stored in the one rewrite, every other
// byte as it was; one copy that cannot be cleaned, or more than sixteen,
// leave the archive as it is.
TEST(ArjArchive, EveryCopyOfTheDescriptionIsFoundAndReplaced) {
  HeaderSpec folder = member("OLD/FILE_ID.DIZ", "");
  folder.file_type = arj::kDirectoryType;
  HeaderSpec ans = member("ART/File_Id.Ans", "\x1B[1mArt\r\n");
  ans.file_type = arj::kText;
  std::vector<HeaderSpec> seventeen;
  for (int i = 0; i < 17; ++i) {
    seventeen.push_back(member("D" + std::to_string(i) + "/FILE_ID.DIZ", kDiz));
  }
  HeaderSpec garbled = member("X/FILE_ID.DIZ", kDiz);
  garbled.flags |= arj::kGarbled;
  struct Case {
    const char* what;
    std::vector<HeaderSpec> members;
    std::string member;
    std::vector<std::size_t> copies;  // the copies' members in archive order
    std::size_t chosen;
    std::string reason;
  };
  const Case cases[] = {
      {"cases and folders",
       {member("deep/er/file_id.diz", "Deep\r\n"), member("README.TXT", "x"), diz(),
        member("FILE_ID.DIZ", kDiz)},
       kDescriptionMember,
       {0, 2, 3},
       2,
       ""},
      {"a folder of that name is no copy",
       {member("FILE_ID.DIZ", kDiz), folder},
       kDescriptionMember,
       {0},
       0,
       ""},
      {"FILE_ID.ANS", {diz(), ans}, "FILE_ID.ANS", {1}, 0, ""},
      {"seventeen", seventeen, kDescriptionMember, {}, 0, "holds 17 copies of FILE_ID.DIZ"},
      {"a copy that is garbled",
       {member("FILE_ID.DIZ", kDiz), garbled},
       kDescriptionMember,
       {},
       0,
       kEncrypted},
  };
  const test::ScratchDir dir;
  host::SystemDisk disk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = archive_bytes(main_spec("archive comment"), c.members);
    dir.write("up.arj", old);
    UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"), c.member);
    const DescriptionCopies& copies = archive.copies();
    EXPECT_EQ(copies.left_as_it_is, c.reason);
    EXPECT_EQ(archive.description().left_as_it_is, c.reason);
    if (!c.reason.empty()) continue;
    std::vector<std::string> names;
    for (const DescriptionEntry& copy : copies.copies) names.push_back(copy.name);
    std::vector<std::string> want_names;
    for (const std::size_t i : c.copies) want_names.push_back(c.members[i].name);
    EXPECT_EQ(names, want_names);
    ASSERT_EQ(copies.chosen, c.chosen);
    EXPECT_EQ(archive.description().name, want_names[c.chosen]);
    EXPECT_EQ(copies.copies[c.chosen].bytes, c.members[c.copies[c.chosen]].data);

    // Every copy but the last of several gets new bytes of its own.
    std::vector<std::optional<std::string>> texts(copies.copies.size());
    std::vector<HeaderSpec> want = c.members;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k + 1 < texts.size() || texts.size() == 1) {
        texts[k] = "Copy " + std::to_string(k) + "\r\n";
        want[c.copies[k]] = stored(want[c.copies[k]], *texts[k]);
      }
    }
    store::ReplacementBatch batch(disk);
    std::error_code ec;
    archive.replace_copies(texts, batch, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(batch.commit().at(0).result, store::ReplacementBatch::Result::kReplaced);
    EXPECT_EQ(dir.read("up.arj").value(), archive_bytes(main_spec("archive comment"), want));
  }
}

// The archive comment is the main header's; written anew, only the main
// header changes (its size and CRC made right), behind a self-extractor's
// program too, whatever the description. An archive this program must not
// write anew shows no comment and takes none.
TEST(ArjArchive, ReplacesTheArchiveComment) {
  const test::ScratchDir dir;
  host::SystemDisk disk;
  const std::string comment = "Welcome\nCall Ye Olde BBS 555-1234\n";
  const std::vector<HeaderSpec> without = {member("README.TXT", "Read me first.\r\n")};
  for (const std::string& stub : {std::string(), "MZ" + std::string(70000, '\x90')}) {
    for (const std::vector<HeaderSpec>& all : {members(diz()), without}) {
      SCOPED_TRACE(stub.size());
      SCOPED_TRACE(all.size());
      dir.write("up.arj", stub + archive_bytes(main_spec(comment), all));
      UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"));
      EXPECT_EQ(archive.comment(), comment);
      store::ReplacementBatch batch(disk);
      std::error_code ec;
      archive.replace_comment("Welcome\n", batch, ec);
      ASSERT_FALSE(ec) << ec.message();
      ASSERT_EQ(batch.commit().at(0).result, store::ReplacementBatch::Result::kReplaced);
      EXPECT_EQ(dir.read("up.arj").value(), stub + archive_bytes(main_spec("Welcome\n"), all));
      EXPECT_EQ(UploadedArchive::open(dir.path_of("up.arj")).comment(), "Welcome\n");
    }
  }

  // A copy and the comment in the one rewrite.
  dir.write("up.arj", archive_bytes(main_spec(comment), members(diz())));
  {
    ArjArchive both = ArjArchive::open(dir.path_of("up.arj"), 0);
    store::ReplacementBatch batch(disk);
    std::error_code ec;
    both.replace_copies({"Super Tool v1.0\r\n"}, batch, ec, "Welcome\n");
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(batch.commit().at(0).result, store::ReplacementBatch::Result::kReplaced);
    EXPECT_EQ(dir.read("up.arj").value(),
              archive_bytes(main_spec("Welcome\n"), members(stored(diz(), "Super Tool v1.0\r\n"))));
  }

  HeaderSpec secured = main_spec(comment);
  secured.flags |= arj::kSecured;
  const std::string refused = archive_bytes(secured, members(diz()));
  dir.write("up.arj", refused);
  UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"));
  EXPECT_EQ(archive.comment(), "");
  store::ReplacementBatch batch(disk);
  std::error_code ec;
  archive.replace_comment("", batch, ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_EQ(dir.read("up.arj").value(), refused);
}

// What a stored member written back would break, and what does not hold
// together, leaves the archive as it is with its reason.
TEST(ArjArchive, LeavesWhatItMustNotRewriteAsItIs) {
  const test::ScratchDir dir;
  const auto with_main = [](const std::function<void(HeaderSpec&)>& change) {
    HeaderSpec m = main_spec();
    change(m);
    return archive_bytes(m, members(diz()));
  };
  const auto with_diz = [](const std::function<void(HeaderSpec&)>& change) {
    HeaderSpec d = diz();
    change(d);
    return archive_bytes(main_spec(), members(d));
  };
  const auto with_tool = [](const std::function<void(HeaderSpec&)>& change) {
    std::vector<HeaderSpec> all = members(diz());
    change(all[2]);
    return archive_bytes(main_spec(), all);
  };
  const std::string good = archive_bytes(main_spec(), members(diz()));
  std::string damaged = good;
  damaged[header_bytes(main_spec()).size() + 40] ^= 1;  // in README.TXT's header
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"more than one volume", with_main([](HeaderSpec& m) { m.flags |= arj::kVolume; }),
       kArjVolumes},
      {"secured", with_main([](HeaderSpec& m) { m.flags |= arj::kSecured; }), kArjSecured},
      {"a security envelope", with_main([](HeaderSpec& m) { m.crc = 5000; }), kArjSecured},
      {"chapters", with_main([](HeaderSpec& m) { m.last_chapter = 2; }), kArjChapters},
      {"a member's chapter range", with_tool([](HeaderSpec& t) { t.last_chapter = 1; }),
       kArjChapters},
      {"a chapter label", with_tool([](HeaderSpec& t) { t.file_type = arj::kChapterLabel; }),
       kArjChapters},
      {"continued in the next volume", with_tool([](HeaderSpec& t) { t.flags |= arj::kVolume; }),
       kArjSplitMember},
      {"continued from the last", with_diz([](HeaderSpec& d) { d.flags |= arj::kExtFile; }),
       kArjSplitMember},
      {"garbled", with_diz([](HeaderSpec& d) { d.flags |= arj::kGarbled; }), kEncrypted},
      {"method 7", with_diz([](HeaderSpec& d) { d.method = 7; }), kCompressionMethod},
      {"a wrong CRC", with_diz([](HeaderSpec& d) { d.crc = 1; }), kDamaged},
      {"a wrong size", with_diz([](HeaderSpec& d) { d.original = 3; }), kDamaged},
      {"a directory", with_diz([](HeaderSpec& d) { d.file_type = arj::kDirectoryType; }),
       kDirectory},
      {"a Unix link", with_diz([](HeaderSpec& d) {
         d.os = arj::kUnixHost;
         d.access_mode = 0xA1FF;
       }),
       kSymlink},
      {"an unsafe name", with_diz([](HeaderSpec& d) { d.name = "../FILE_ID.DIZ"; }), kUnsafeName},
      {"too large", with_diz([](HeaderSpec& d) { d.original = 40000; }), kTooLarge},
      {"no description", archive_bytes(main_spec(), {member("README.TXT", "x")}), kNoDescription},
      {"bytes after the end", good + "recovery record", kArjAfterEnd},
      {"no end header", good.substr(0, good.size() - 4), kDamagedArj},
      {"a later header's CRC wrong", damaged, kDamagedArj},
      {"data past the file's end", good.substr(0, good.size() - 1000), kDamagedArj},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("up.arj", c.bytes);
    const UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"));
    EXPECT_EQ(archive.description().left_as_it_is, c.reason);
    EXPECT_EQ(dir.read("up.arj").value(), c.bytes);
  }
}

// The rewrite goes through the batch as the other kinds' do: an archive
// written to after it was read keeps what it holds now.
TEST(ArjArchive, AnArchiveChangedWhileItIsCleanedIsLeftAsItIs) {
  const test::ScratchDir dir;
  dir.write("up.arj", archive_bytes(main_spec(), members(diz())));
  UploadedArchive archive = UploadedArchive::open(dir.path_of("up.arj"));
  ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
  host::SystemDisk disk;
  store::ReplacementBatch batch(disk);
  std::error_code ec;
  archive.replace_description("Super Tool v1.0\r\n", batch, ec);
  ASSERT_FALSE(ec) << ec.message();
  {
    std::ofstream out(dir.path_of("up.arj"), std::ios::binary | std::ios::app);
    out << "more";
  }
  const std::string standing = dir.read("up.arj").value();
  const std::vector<store::ReplacementBatch::Outcome> outcomes = batch.commit();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, store::ReplacementBatch::Result::kChanged);
  EXPECT_EQ(dir.read("up.arj").value(), standing);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"up.arj"}) << "no temporary file is left";
}

}  // namespace
}  // namespace quorvine::archive
