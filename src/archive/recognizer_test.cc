#include "archive/recognizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/arj_test_archive.h"
#include "archive/zip_archive.h"
#include "support/scratch_dir.h"

namespace quorvine::archive {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZIP archive of one stored entry, written byte by byte as an archiver
// writes it, with what is in front of it, its comment and what follows.
struct ZipBytes {
  std::string front;                // bytes before the archive
  bool offsets_count_front = true;  // as `zip -A` leaves a self-extractor
  std::string comment;
  bool zip64 = false;
  int entries = 1;
  std::uint64_t directory_offset_error = 0;  // added to the stated offset
  std::string after_directory;               // bytes no record counts
  int this_disk = 0;

  std::string make() const {
    const std::string name = "FILE_ID.DIZ";
    const std::string data = "Tool\r\n";
    const std::uint32_t crc = 0x4A4C499C;  // of `data`
    const std::uint64_t base = offsets_count_front ? front.size() : 0;
    std::string out = front;
    std::string directory;
    for (int i = 0; i < entries; ++i) {
      const std::uint64_t local_at = out.size() - front.size() + base;
      out += "PK\x03\x04";
      put(out, 10, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4), put(out, crc, 4);
      put(out, data.size(), 4), put(out, data.size(), 4), put(out, name.size(), 2), put(out, 0, 2);
      out += name + data;
      directory += "PK\x01\x02";
      put(directory, 20, 2), put(directory, 10, 2), put(directory, 0, 2), put(directory, 0, 2);
      put(directory, 0, 4), put(directory, crc, 4), put(directory, data.size(), 4);
      put(directory, data.size(), 4), put(directory, name.size(), 2), put(directory, 0, 6);
      put(directory, 0, 2), put(directory, 0, 4), put(directory, local_at, 4);
      directory += name;
    }
    const std::uint64_t directory_at = out.size() - front.size() + base + directory_offset_error;
    out += directory + after_directory;
    if (zip64) {
      const std::uint64_t record_at = out.size() - front.size() + base;
      out += "PK\x06\x06";
      put(out, 44, 8), put(out, 45, 2), put(out, 45, 2), put(out, 0, 4), put(out, 0, 4);
      put(out, entries, 8), put(out, entries, 8), put(out, directory.size(), 8);
      put(out, directory_at, 8);
      out += "PK\x06\x07";
      put(out, 0, 4), put(out, record_at, 8), put(out, 1, 4);
    }
    out += "PK\x05\x06";
    put(out, this_disk, 2), put(out, 0, 2);
    put(out, zip64 ? 0xFFFF : entries, 2), put(out, zip64 ? 0xFFFF : entries, 2);
    put(out, zip64 ? 0xFFFFFFFF : directory.size(), 4);
    put(out, zip64 ? 0xFFFFFFFF : directory_at, 4);
    put(out, comment.size(), 2);
    return out + comment;
  }
};

ZipBytes with_front(bool counted) {
  ZipBytes zip;
  zip.front = "MZ" + std::string(500, '\x90') + "a self-extractor's stub";
  zip.offsets_count_front = counted;
  return zip;
}

TEST(Recognize, TellsAZipArchiveByItsEndRecord) {
  const std::string zip = ZipBytes{}.make();
  std::string fake_end = ZipBytes{}.make().substr(ZipBytes{}.make().size() - 22);
  ZipBytes comment_with_a_record;
  comment_with_a_record.comment = "Visit us! " + fake_end + " Call now";
  ZipBytes longest_comment;
  longest_comment.comment = std::string(0xFFFF, 'c');
  ZipBytes zip64;
  zip64.zip64 = true;
  ZipBytes zip64_front = with_front(true);
  zip64_front.zip64 = true;
  ZipBytes zip64_front_not_counted = with_front(false);
  zip64_front_not_counted.zip64 = true;
  ZipBytes empty;
  empty.entries = 0;
  ZipBytes empty_front = with_front(false);
  empty_front.entries = 0;
  ZipBytes past_the_end;
  past_the_end.directory_offset_error = 1;
  ZipBytes gap;
  gap.after_directory = "junk";
  ZipBytes gap_front = with_front(false);
  gap_front.after_directory = "junk";
  ZipBytes second_disk;
  second_disk.this_disk = 1;

  struct Case {
    const char* label;
    std::string bytes;
    ArchiveKind kind;
    std::string_view reason;
  };
  const Case cases[] = {
      {"a plain archive", zip, ArchiveKind::kZip, ""},
      {"a comment holding an end record", comment_with_a_record.make(), ArchiveKind::kZip, ""},
      {"the longest comment", longest_comment.make(), ArchiveKind::kZip, ""},
      {"ZIP64 records", zip64.make(), ArchiveKind::kZip, ""},
      {"an empty archive", empty.make(), ArchiveKind::kZip, ""},
      {"a stub the offsets count", with_front(true).make(), ArchiveKind::kZip, ""},
      {"a stub with ZIP64 records", zip64_front.make(), ArchiveKind::kZip, ""},
      {"a stub the offsets ignore", with_front(false).make(), ArchiveKind::kZip, kOffsetsInFront},
      {"a stub ZIP64 records ignore", zip64_front_not_counted.make(), ArchiveKind::kZip,
       kOffsetsInFront},
      {"a stub before an empty archive", empty_front.make(), ArchiveKind::kZip, ""},
      {"a directory said to run past the end record", past_the_end.make(), ArchiveKind::kZip,
       kNotZip},
      {"bytes between the directory and the end record", gap.make(), ArchiveKind::kZip, ""},
      {"a stub the offsets ignore and bytes after the directory", gap_front.make(),
       ArchiveKind::kZip, kNotZip},
      {"a second disk", second_disk.make(), ArchiveKind::kZip, kNotZip},
      {"cut short", zip.substr(0, zip.size() - 30), ArchiveKind::kZip, kNotZip},
      {"bytes after the end record", zip + "\r\n", ArchiveKind::kZip, kNotZip},
      {"text", "Tool v1.0\r\nA tool.\r\n", ArchiveKind::kNone, ""},
      {"text quoting a signature", "PK\x05\x06 is the end record\r\n" + std::string(30, ' '),
       ArchiveKind::kNone, ""},
      {"a stub with a torn archive after it", with_front(true).make().substr(0, 600),
       ArchiveKind::kNone, ""},
      {"nothing", "", ArchiveKind::kNone, ""},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Recognition found = recognize_bytes(c.bytes);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.left_as_it_is, c.reason);
    EXPECT_EQ(found.readable(), c.kind != ArchiveKind::kNone && c.reason.empty());
    // The archive mode opens the file through the same recognizer, then
    // libzip: what is readable here, libzip reads.
    dir.write("a.zip", c.bytes);
    const std::string reason = ZipArchive::open(dir.path_of("a.zip")).description().left_as_it_is;
    if (!found.readable()) {
      EXPECT_EQ(reason, c.kind == ArchiveKind::kNone ? kNotZip : c.reason);
    } else {
      EXPECT_TRUE(reason.empty() || reason == kNoDescription) << reason;
    }
  }
}

// An ARJ archive at the file's start is one even when it ends as a ZIP
// archive does; behind a stub, the ZIP end record decides.
TEST(Recognize, AnArjArchiveAtTheStartWinsOverAZipEndRecord) {
  const std::string arj = arj::test::archive_bytes(arj::test::main_spec(), {});
  const std::string zip = ZipBytes{}.make();
  const std::string stub = "MZ" + std::string(500, '\x90');
  struct Case {
    const char* label;
    std::string bytes;
    ArchiveKind kind;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"ARJ, then a ZIP", arj + zip, ArchiveKind::kArj, 0},
      {"a stub, ARJ, then a ZIP", stub + arj + zip, ArchiveKind::kZip, 0},
      {"a stub, then ARJ", stub + arj, ArchiveKind::kArj, stub.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Recognition found = recognize_bytes(c.bytes);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.offset, c.offset);
  }
}

TEST(Recognize, ReadsOnlyTheHeadAndTheTail) {
  ZipBytes big = with_front(false);
  big.front = std::string(4 << 20, 'x');
  const std::string bytes = big.make();
  std::uint64_t read = 0;
  const Recognition found = recognize(bytes.size(), [&](std::uint64_t offset, std::size_t length) {
    std::string piece = offset < bytes.size() ? bytes.substr(offset, length) : std::string();
    read += piece.size();
    return piece;
  });
  EXPECT_EQ(found.left_as_it_is, kOffsetsInFront);
  EXPECT_LE(read, 22u + 0xFFFF + 64);
}

TEST(Recognize, AnOpenFileAsTheArchiveModeOpensIt) {
  test::ScratchDir dir;
  dir.write("sfx.exe", with_front(false).make());
  std::error_code ec;
  host::FileStatus status;
  host::File file = host::File::open_regular_source(dir.path_of("sfx.exe"), ec, &status);
  ASSERT_TRUE(file.is_open()) << ec.message();
  const Recognition found = recognize_file(file, status.size, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(found.kind, ArchiveKind::kZip);
  EXPECT_EQ(found.left_as_it_is, kOffsetsInFront);
  EXPECT_EQ(ZipArchive::open(dir.path_of("sfx.exe")).description().left_as_it_is, kOffsetsInFront);
}

}  // namespace
}  // namespace quorvine::archive
