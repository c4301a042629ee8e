#include "archive/arj_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/arj_header.h"
#include "archive/arj_test_archive.h"
#include "archive/rewrite_alone.h"
#include "archive/uploaded_archive.h"
#include "support/scratch_dir.h"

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
