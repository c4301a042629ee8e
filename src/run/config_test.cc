#include "run/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_channels.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

// Runs each case in a fresh current directory.
class ConfigTest : public ::testing::Test {
 protected:
  void write_config(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
  test::ScratchDir dir_;
  test::CwdGuard cwd_{dir_.path()};
};

TEST_F(ConfigTest, FiveEntriesOnLinesOrOnOneLine) {
  const Config want{"C:\\BBS\\UPLOAD", "D:\\FILES", "C:\\BBS", "C:\\BBS\\ZOX.LOG", "spare"};
  for (std::string bytes :
       {"C:\\BBS\\UPLOAD\r\nD:\\FILES\r\nC:\\BBS\r\nC:\\BBS\\ZOX.LOG\r\nspare\r\nsixth\r\n",
        "C:\\BBS\\UPLOAD,D:\\FILES,C:\\BBS,C:\\BBS\\ZOX.LOG,spare\r\n",
        "  C:\\BBS\\UPLOAD  \r\n\"D:\\FILES\"\r\nC:\\BBS\r\nC:\\BBS\\ZOX.LOG\r\nspare",
        // A UTF-8 editor's byte-order mark is passed over.
        "\xEF\xBB\xBF"
        "C:\\BBS\\UPLOAD\r\nD:\\FILES\r\nC:\\BBS\r\nC:\\BBS\\ZOX.LOG\r\nspare\r\n"}) {
    write_config("Quorvine.Cfg", bytes);
    files::FileChannels channels;
    bool byte_order_mark = false;
    Config got = read_config(channels, &byte_order_mark);
    EXPECT_EQ(byte_order_mark, bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(got.search_dir, want.search_dir);
    EXPECT_EQ(got.target_dir, want.target_dir);
    EXPECT_EQ(got.list_dir, want.list_dir);
    EXPECT_EQ(got.log_path, want.log_path);
    EXPECT_EQ(got.spare_entry, want.spare_entry);
    EXPECT_FALSE(channels.is_open(1));
    std::filesystem::remove("Quorvine.Cfg");
  }
}

TEST_F(ConfigTest, EmptyLinesAreEmptyEntries) {
  write_config("quorvine.cfg", "up\r\n\r\n\r\n\r\n\r\n");
  files::FileChannels channels;
  Config got = read_config(channels);
  EXPECT_EQ(got.search_dir, "up");
  EXPECT_EQ(got.spare_entry, "");
}

TEST_F(ConfigTest, MissingFileOrEntries) {
  struct Case {
    const char* bytes;  // nullptr: no file
    int want;
  } cases[] = {
      {nullptr, kFileNotFound},
      {"a\r\nb\r\nc\r\nd\r\n", kInputPastEnd},
      {"a\r\nb\r\nc\r\nd\r\n   ", kInputPastEnd},
  };
  for (const Case& c : cases) {
    if (c.bytes) write_config("quorvine.cfg", c.bytes);
    files::FileChannels channels;
    try {
      read_config(channels);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, c.want);
    }
    std::filesystem::remove("quorvine.cfg");
  }
}

}  // namespace
}  // namespace quorvine::run
