#include "store/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace quorvine::store {
namespace {

constexpr std::size_t kWhole = FileBytes::kWholeFile;
constexpr std::size_t kBlock = FileBytes::kBlock;

// Bytes that differ from one offset to the next, so a piece from the wrong
// place shows.
std::string pattern(std::size_t size, unsigned salt = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 251 + salt) & 0xFF);
  }
  return bytes;
}

FileBytes open_bytes(const test::ScratchDir& dir, const std::string& name) {
  std::error_code ec;
  host::FileStatus status;
  host::File file = host::File::open_regular_source(dir.path_of(name), ec, &status);
  EXPECT_TRUE(file.is_open()) << ec.message();
  return FileBytes(std::move(file), status);
}

// Writes `bytes` over the file at `offset`, in place (neither truncated nor
// replaced), as another process could while it is read.
void overwrite(const test::ScratchDir& dir, const std::string& name, std::size_t offset,
               const std::string& bytes) {
  std::fstream out(dir.path_of(name), std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whatever is asked, at whatever offset, the file's bytes there come back,
// clipped at its end: a small file read whole, a larger one in blocks, and
// long asks read straight through.
TEST(FileBytes, GivesTheBytesAtEachOffsetClippedAtTheEnd) {
  const struct {
    std::size_t offset;
    std::size_t length;
  } asks[] = {{0, 4},
              {0, 100},
              {kBlock - 3, 10},  // across a block's end
              {kBlock, kBlock},
              {7, 3 * kBlock + 1},
              {5, FileBytes::kHeldBytes / 2 + 1},  // longer than a held ask
              {1, 5 * kWhole},
              {kWhole - 2, 10},
              {kWhole + 1, 10},
              {3 * kWhole + 3, 10}};
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{600}, kWhole, kWhole + 1, 3 * kWhole + 5}) {
    SCOPED_TRACE(size);
    test::ScratchDir dir;
    const std::string content = pattern(size);
    dir.write("a.bin", content);
    FileBytes bytes = open_bytes(dir, "a.bin");
    EXPECT_EQ(bytes.size(), size);
    // Twice: the second time from what is held.
    for (int round = 0; round < 2; ++round) {
      for (const auto& ask : asks) {
        SCOPED_TRACE(testing::Message() << ask.offset << "+" << ask.length);
        std::error_code ec;
        const std::string got = bytes.read(ask.offset, ask.length, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(got, ask.offset < size ? content.substr(ask.offset, ask.length) : "");
      }
    }
  }
}

// A small file is read whole at the first ask: later asks give the bytes as
// they were then, whatever has been written over them since. A larger one
// is read in blocks as they are asked for, and keeps only so many: a block
// not yet asked for, or given up, is read as the file stands.
TEST(FileBytes, GivesTheBytesAsTheyWereFirstRead) {
  {
    test::ScratchDir dir;
    dir.write("small.bin", pattern(5000));
    FileBytes bytes = open_bytes(dir, "small.bin");
    std::error_code ec;
    EXPECT_EQ(bytes.read(0, 4, ec), pattern(4));
    overwrite(dir, "small.bin", 0, pattern(5000, 1));
    EXPECT_EQ(bytes.read(0, 5000, ec), pattern(5000));
  }
  test::ScratchDir dir;
  const std::size_t size = 2 * FileBytes::kHeldBytes + 10 * kBlock;
  dir.write("large.bin", pattern(size));
  FileBytes bytes = open_bytes(dir, "large.bin");
  std::error_code ec;
  EXPECT_EQ(bytes.read(10, 4, ec), pattern(14).substr(10));
  overwrite(dir, "large.bin", 0, pattern(size, 1));
  const std::string changed = pattern(size, 1);
  EXPECT_EQ(bytes.read(0, kBlock, ec), pattern(kBlock));  // held
  EXPECT_EQ(bytes.read(5 * kBlock, 8, ec), changed.substr(5 * kBlock, 8));
  // Every block held given up for others.
  for (std::size_t at = FileBytes::kHeldBytes; at < 2 * FileBytes::kHeldBytes; at += kBlock) {
    bytes.read(at, 1, ec);
  }
  EXPECT_EQ(bytes.read(0, kBlock, ec), changed.substr(0, kBlock));
}

// Nothing past the size the file had when it was opened is read, however
// it grows; a file that shrank gives what it still holds.
TEST(FileBytes, ReadsNoMoreThanTheFileHeldWhenOpened) {
  for (const std::size_t size : {std::size_t{300}, 2 * kWhole}) {
    SCOPED_TRACE(size);
    test::ScratchDir dir;
    dir.write("grows.bin", pattern(size));
    dir.write("shrinks.bin", pattern(size));
    FileBytes grows = open_bytes(dir, "grows.bin");
    FileBytes shrinks = open_bytes(dir, "shrinks.bin");
    {
      std::ofstream more(dir.path_of("grows.bin"), std::ios::app | std::ios::binary);
      more << pattern(5000, 3);
    }
    std::filesystem::resize_file(dir.path_of("shrinks.bin"), size / 2);
    std::error_code ec;
    EXPECT_EQ(grows.read(0, 10 * size, ec), pattern(size));
    EXPECT_EQ(grows.read(size, 10, ec), "");
    EXPECT_EQ(shrinks.read(size / 2 - 5, 10, ec), pattern(size / 2).substr(size / 2 - 5));
    EXPECT_EQ(shrinks.read(0, size, ec), pattern(size / 2));
    EXPECT_FALSE(ec) << ec.message();
  }
}

// A read the host refuses (here: the file was closed) is reported and keeps
// nothing; what was held before stays readable.
TEST(FileBytes, ReportsARefusedReadAndKeepsWhatWasHeld) {
  for (const std::size_t size : {std::size_t{300}, 2 * kWhole}) {
    SCOPED_TRACE(size);
    test::ScratchDir dir;
    dir.write("a.bin", pattern(size));
    FileBytes unread = open_bytes(dir, "a.bin");
    unread.close();
    std::error_code ec;
    EXPECT_EQ(unread.read(0, 10, ec), "");
    EXPECT_TRUE(ec);

    FileBytes read = open_bytes(dir, "a.bin");
    EXPECT_EQ(read.read(0, 10, ec), pattern(10));
    read.close();
    EXPECT_EQ(read.read(2, 8, ec), pattern(10).substr(2));
    EXPECT_FALSE(ec);
    if (size > kWhole) {
      EXPECT_EQ(read.read(size - 10, 10, ec), "");
      EXPECT_TRUE(ec);
    }
  }
}

}  // namespace
}  // namespace quorvine::store
