#include "archive/lha_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/lha_header.h"
#include "archive/lha_test_member.h"
#include "archive/rewrite_alone.h"
#include "archive/uploaded_archive.h"
#include "host/disk.h"
#include "support/scratch_dir.h"

namespace quorvine::archive {
namespace {

host::SystemDisk system_disk;

using lha::test::member_bytes;
using lha::test::MemberSpec;

const std::string kDiz = "Super Tool v1.0\nUploaded to The Night BBS\n";

MemberSpec diz_member(int level) {
  MemberSpec spec{level, "FILE_ID.DIZ", "docs\xFF"};
  if (level == 0) spec.name = "docs\\FILE_ID.DIZ", spec.directory.clear();
  spec.data = kDiz;
  return spec;
}

struct Built {
  std::string bytes;
  std::size_t diz_offset = 0;
  std::size_t diz_length = 0;
};

// A stub (maybe empty), README.TXT, the description, TOOL.EXE, the end
// mark and a few bytes after it.
Built upload(const std::string& stub, const MemberSpec& diz) {
  Built b;
  b.bytes = stub + member_bytes({diz.level, "README.TXT", "", "-lh0-", "Read me first.\n"});
  b.diz_offset = b.bytes.size();
  const std::string member = member_bytes(diz);
  b.diz_length = member.size();
  b.bytes += member;
  b.bytes += member_bytes({diz.level, "TOOL.EXE", "", "-lh0-", std::string(3000, '\x90')});
  b.bytes += std::string(1, '\0') + "\x1A\x1A\x1A";
  return b;
}

TEST(LhaArchive, ReadsTheDescriptionAndRewritesOnlyItsMember) {
  const test::ScratchDir dir;
  for (const int level : {0, 1, 2}) {
    for (const std::string& stub : {std::string(), "MZ" + std::string(1500, '\x90')}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (stub.empty() ? "" : ", stub"));
      const Built old = upload(stub, diz_member(level));
      dir.write("up.lzh", old.bytes);
      UploadedArchive archive = UploadedArchive::open(dir.path_of("up.lzh"));
      ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
      EXPECT_EQ(archive.description().bytes, kDiz);
      EXPECT_EQ(archive.description().name, level == 0 ? "docs\\FILE_ID.DIZ" : "docs/FILE_ID.DIZ");

      const std::string text = "Super Tool v1.0\n";
      const store::ReplacementBatch::Outcome done = rewrite_alone(archive, text);
      ASSERT_EQ(done.result, store::ReplacementBatch::Result::kReplaced) << done.error.message();
      const std::string now = dir.read("up.lzh").value();
      const std::size_t tail = old.bytes.size() - old.diz_offset - old.diz_length;
      EXPECT_EQ(now.substr(0, old.diz_offset), old.bytes.substr(0, old.diz_offset));
      ASSERT_GE(now.size(), tail);
      EXPECT_EQ(now.substr(now.size() - tail), old.bytes.substr(old.bytes.size() - tail));
      const lha::HeaderRead read = lha::parse_header(std::string_view(now).substr(old.diz_offset));
      ASSERT_EQ(read.status, lha::HeaderStatus::kMember);
      EXPECT_EQ(read.member.method, "-lh0-");
      EXPECT_EQ(now.substr(old.diz_offset + read.member.header_length,
                           static_cast<std::size_t>(read.member.data_length)),
                text);
      EXPECT_EQ(old.diz_offset + read.member.header_length + text.size() + tail, now.size());
      EXPECT_EQ(read_uploaded_description(dir.path_of("up.lzh")).bytes, text);
      EXPECT_EQ(dir.names(), std::vector<std::string>{"up.lzh"}) << "no temporary file is left";
    }
  }
}

// A description and an archive dated after 2038 (past a signed 32-bit
// time_t; a level 2 header's Unix time past 2^31) keep their dates when the
// description is cleaned.
TEST(LhaArchive, DatesAfter2038AreKept) {
  const test::ScratchDir dir;
  const std::int64_t june_2040 = 2'222'121'600;  // 2040-06-01 00:00:00 UTC
  constexpr std::uint32_t kDosJune2040 = (2040 - 1980) << 25 | 6 << 21 | 1 << 16;
  constexpr std::size_t kTimeField = 15;  // at the same place in every level
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    MemberSpec diz = diz_member(level);
    diz.time = level == 2 ? static_cast<std::uint32_t>(june_2040) : kDosJune2040;
    const Built old = upload("", diz);
    dir.write("up.lzh", old.bytes);
    const std::string path = dir.path_of("up.lzh");
    utimbuf dated{static_cast<std::time_t>(june_2040), static_cast<std::time_t>(june_2040)};
    ASSERT_EQ(::utime(path.c_str(), &dated), 0);

    UploadedArchive archive = UploadedArchive::open(path);
    ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
    const store::ReplacementBatch::Outcome done = rewrite_alone(archive, "Super Tool v1.0\n");
    ASSERT_EQ(done.result, store::ReplacementBatch::Result::kReplaced) << done.error.message();

    const std::string now = dir.read("up.lzh").value();
    ASSERT_NE(now, old.bytes);
    EXPECT_EQ(now.substr(old.diz_offset + kTimeField, 4),
              old.bytes.substr(old.diz_offset + kTimeField, 4));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::int64_t>(st.st_mtime), june_2040);
  }
}

// Each of these is left as it is, with its reason, and never written.
TEST(LhaArchive, LeavesHostileArchivesAsTheyAre) {
  const auto with = [](auto change) {
    MemberSpec spec = diz_member(1);
    change(spec);
    return upload("", spec).bytes;
  };
  std::string wrong_header_crc = upload("", diz_member(2)).bytes;
  wrong_header_crc[40] ^= 0x01;  // inside README.TXT's header
  std::string cut = upload("", diz_member(1)).bytes;
  cut.resize(cut.size() - 100);  // TOOL.EXE's data runs past the end
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"dot-dot", with([](MemberSpec& s) { s.directory = "..\xFF"; }), kUnsafeName},
      {"absolute", with([](MemberSpec& s) {
         s.directory =
             "\xFF"
             "etc\xFF";
       }),
       kUnsafeName},
      {"directory", with([](MemberSpec& s) { s.method = "-lhd-", s.data.clear(); }), kDirectory},
      {"link", with([](MemberSpec& s) { s.name = "FILE_ID.DIZ|/etc/passwd", s.method = "-lhd-"; }),
       kSymlink},
      {"unknown method", with([](MemberSpec& s) { s.method = "-lh9-"; }), kCompressionMethod},
      {"declared too large", with([](MemberSpec& s) { s.original = 40000; }), kTooLarge},
      {"lying size", with([](MemberSpec& s) { s.original = 10; }), kDamaged},
      {"lying size, longer", with([](MemberSpec& s) { s.original = 900; }), kDamaged},
      {"data CRC", with([](MemberSpec& s) { s.crc = 0x1234; }), kDamaged},
      {"garbage -lh5- data", with([](MemberSpec& s) { s.method = "-lh5-", s.original = 2000; }),
       kDamaged},
      {"header CRC", wrong_header_crc, kDamagedLha},
      {"cut short", cut, kDamagedLha},
      {"no description", upload("", {1, "OTHER.TXT", "", "-lh0-", "x"}).bytes, kNoDescription},
      // A ZIP archive libzip cannot read that stores an LHA archive: a ZIP.
      {"inside a broken ZIP",
       "PK\x03\x04" + upload("", diz_member(1)).bytes + std::string("PK\x05\x06", 4) +
           std::string(10, '\0'),
       kNotZip},
  };
  const test::ScratchDir dir;
  for (const Case& c : cases) {
    dir.write("up.lha", c.bytes);
    EXPECT_EQ(read_uploaded_description(dir.path_of("up.lha")).left_as_it_is, c.reason) << c.what;
    EXPECT_EQ(dir.read("up.lha").value(), c.bytes) << c.what;
  }
}

// Every member named FILE_ID.DIZ in any case and folder is a copy, each
// replaced on its own in the one rewrite; one copy that cannot be cleaned,
// or more than sixteen, leave the archive as it is.
TEST(LhaArchive, EveryCopyOfTheDescriptionIsFoundAndReplaced) {
  const auto member = [](const std::string& name, const std::string& directory,
                         const std::string& data) {
    return member_bytes({1, name, directory, "-lh0-", data});
  };
  const std::string readme = member("README.TXT", "", "Read me first.\n");
  std::string seventeen;
  for (int i = 0; i < 17; ++i)
    seventeen += member("FILE_ID.DIZ", "d" + std::to_string(i) + "\xFF", kDiz);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // the copies in archive order
    std::size_t chosen;
    std::string reason;
  };
  const Case cases[] = {
      {"the same name twice",
       member("FILE_ID.DIZ", "", kDiz) + readme + member("FILE_ID.DIZ", "", "Two\n"),
       {"FILE_ID.DIZ", "FILE_ID.DIZ"},
       0,
       ""},
      {"cases and folders",
       member("file_id.diz",
              "deep\xFF"
              "er\xFF",
              "Deep\n") +
           readme + member("File_Id.Diz", "", kDiz),
       {"deep/er/file_id.diz", "File_Id.Diz"},
       1,
       ""},
      {"a folder of that name is no copy",
       member("FILE_ID.DIZ", "", kDiz) + readme +
           member_bytes({1, "FILE_ID.DIZ", "x\xFF", "-lhd-", ""}),
       {"FILE_ID.DIZ"},
       0,
       ""},
      {"seventeen", seventeen, {}, 0, "holds 17 copies of FILE_ID.DIZ"},
      {"a copy that is damaged",
       member("FILE_ID.DIZ", "", kDiz) + member_bytes({1, "FILE_ID.DIZ", "b\xFF", "-lh9-", "x"}),
       {},
       0,
       kCompressionMethod},
  };
  const test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = c.bytes + std::string(1, '\0');
    dir.write("up.lzh", bytes);
    UploadedArchive archive = UploadedArchive::open(dir.path_of("up.lzh"));
    const DescriptionCopies& copies = archive.copies();
    EXPECT_EQ(copies.left_as_it_is, c.reason);
    EXPECT_EQ(archive.description().left_as_it_is, c.reason);
    if (!c.reason.empty()) continue;
    std::vector<std::string> names;
    for (const DescriptionEntry& copy : copies.copies) names.push_back(copy.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(copies.chosen, c.chosen);
    EXPECT_EQ(archive.description().name, c.names[c.chosen]);

    // Every copy but the last gets new bytes of its own.
    std::vector<std::optional<std::string>> texts(copies.copies.size());
    std::vector<std::string> want;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k + 1 < texts.size() || texts.size() == 1) texts[k] = "Copy " + std::to_string(k) + "\n";
      want.push_back(texts[k].value_or(copies.copies[k].bytes));
    }
    store::ReplacementBatch batch(system_disk);
    std::error_code ec;
    archive.replace_copies(texts, batch, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(batch.commit().at(0).result, store::ReplacementBatch::Result::kReplaced);
    const std::string now = dir.read("up.lzh").value();
    EXPECT_NE(now.find(readme), std::string::npos) << "other members stay as stored";
    const UploadedArchive rewritten = UploadedArchive::open(dir.path_of("up.lzh"));
    std::vector<std::string> got;
    for (const DescriptionEntry& copy : rewritten.copies().copies) got.push_back(copy.bytes);
    EXPECT_EQ(got, want);
  }
}

// The real Amiga uploads: each description found in its folder, decoded
// (-lh5- and -lh0-) and checked.
TEST(LhaArchive, ReadsTheRealUploads) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / "../shared/corpus/arc";
  if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "SKIPPED: no corpus";
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  std::string line;
  int seen = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> field;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) field.push_back(f);
    if (field.size() < 10 || field[1] != "LHA") continue;
    SCOPED_TRACE(field[0]);
    const DescriptionEntry entry = read_uploaded_description((corpus / field[0]).string());
    ASSERT_TRUE(entry.usable()) << entry.left_as_it_is;
    std::string name = entry.name;
    for (char& c : name) c = c == '\\' ? '/' : c;
    EXPECT_EQ(name, field[7]);
    EXPECT_EQ(entry.bytes.size(), std::stoul(field[9]));
    EXPECT_EQ(entry.bytes.find('\r'), std::string::npos);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "SKIPPED: no LHA archive in the corpus";
}

// What stands at the name when the new archive takes it must be the file
// that was read, as it was read: a new upload moved over it, or the file
// written to, while the new archive waits in its batch, stays as it is now.
TEST(LhaArchive, AnArchiveChangedWhileItIsCleanedIsLeftAsItIs) {
  const test::ScratchDir dir;
  struct Case {
    const char* label;
    void (*change)(const test::ScratchDir& dir);
  };
  const Case cases[] = {
      {"another file moved over it",
       [](const test::ScratchDir& d) {
         d.write("next.part", "the next upload");
         std::error_code ec;
         std::filesystem::rename(d.path_of("next.part"), d.path_of("up.lzh"), ec);
         EXPECT_FALSE(ec) << ec.message();
       }},
      {"written to",
       [](const test::ScratchDir& d) {
         std::ofstream out(d.path_of("up.lzh"), std::ios::binary | std::ios::app);
         out << "more";
         EXPECT_TRUE(out.good());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.write("up.lzh", upload("", diz_member(1)).bytes);
    UploadedArchive archive = UploadedArchive::open(dir.path_of("up.lzh"));
    ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
    store::ReplacementBatch batch(system_disk);
    std::error_code ec;
    archive.replace_description("Super Tool v1.0\n", batch, ec);
    ASSERT_FALSE(ec) << ec.message();
    c.change(dir);
    const std::string standing = dir.read("up.lzh").value();
    const std::vector<store::ReplacementBatch::Outcome> outcomes = batch.commit();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, store::ReplacementBatch::Result::kChanged);
    EXPECT_TRUE(dir.read("up.lzh") == standing);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"up.lzh"}) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace quorvine::archive
