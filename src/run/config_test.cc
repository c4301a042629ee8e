#include "run/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/file_channels.h"

namespace quorvine::run {
namespace {

namespace fs = std::filesystem;

// Runs each case in a fresh current directory.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "qv-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void write_config(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  fs::path old_, dir_;
};

TEST_F(ConfigTest, FiveEntriesOnLinesOrOnOneLine) {
  const Config want{"C:\\BBS\\UPLOAD", "D:\\FILES", "C:\\BBS", "C:\\BBS\\ZOX.LOG", "spare"};
  for (std::string bytes :
       {"C:\\BBS\\UPLOAD\r\nD:\\FILES\r\nC:\\BBS\r\nC:\\BBS\\ZOX.LOG\r\nspare\r\nsixth\r\n",
        "C:\\BBS\\UPLOAD,D:\\FILES,C:\\BBS,C:\\BBS\\ZOX.LOG,spare\r\n",
        "  C:\\BBS\\UPLOAD  \r\n\"D:\\FILES\"\r\nC:\\BBS\r\nC:\\BBS\\ZOX.LOG\r\nspare"}) {
    write_config("Quorvine.Cfg", bytes);
    files::FileChannels channels;
    Config got = read_config(channels);
    EXPECT_EQ(got.search_dir, want.search_dir);
    EXPECT_EQ(got.target_dir, want.target_dir);
    EXPECT_EQ(got.list_dir, want.list_dir);
    EXPECT_EQ(got.log_path, want.log_path);
    EXPECT_EQ(got.spare_entry, want.spare_entry);
    EXPECT_FALSE(channels.is_open(1));
    fs::remove("Quorvine.Cfg");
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
    fs::remove("quorvine.cfg");
  }
}

}  // namespace
}  // namespace quorvine::run
