#include "host/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvine::host {
namespace {

using Names = std::vector<std::string>;

TEST(SplitPathTest, CutsAtTheLastSlash) {
  struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"file_id.diz", ".", "file_id.diz"},
      {"/file_id.diz", "/", "file_id.diz"},
      {"up/dl/FILE_ID.DIZ", "up/dl", "FILE_ID.DIZ"},
      {"up//file_id.diz", "up/", "file_id.diz"},
      {"up/", "up", ""},
  };
  for (const auto& c : cases) {
    PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(ReplaceAtomicallyTest, KeepsThePermissionsOfTheReplacedFile) {
  test::ScratchDir dir;
  dir.write("new", "new bytes");
  dir.write("dest/old", "old");
  std::filesystem::permissions(dir.path_of("dest/old"), std::filesystem::perms(0640));
  std::error_code ec;
  replace_atomically(dir.path_of("new"), dir.path_of("dest"), "old", ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(dir.read("dest/old"), "new bytes");
  struct stat st;
  ASSERT_EQ(::stat(dir.path_of("dest/old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.names("dest"), Names{"old"});
}

TEST(ReplaceAtomicallyTest, RefusesADirectoryAndABadSourceWithoutLeftovers) {
  test::ScratchDir dir;
  dir.write("new", "new");
  dir.make_dir("dest/taken");
  dir.write("dest/kept", "kept");
  dir.make_fifo("fifo");
  dir.make_symlink(dir.path_of("new"), "link");
  struct {
    const char* source;
    const char* name;
  } cases[] = {
      {"new", "taken"}, {"fifo", "kept"}, {"link", "kept"}, {"missing", "kept"}, {"dest", "kept"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::error_code ec;
    replace_atomically(dir.path_of(c.source), dir.path_of("dest"), c.name, ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(dir.names("dest"), (Names{"kept", "taken"}));
    EXPECT_EQ(dir.read("dest/kept"), "kept");
  }
}

TEST(ReplaceAtomicallyTest, RemovesTemporariesOfRunsThatNoLongerExist) {
  test::ScratchDir dir;
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string orphan = ".quorvine-" + std::to_string(dead) + "-0.tmp";
  const std::string alive = ".quorvine-1-0.tmp";  // init lives on
  dir.write("dest/" + orphan, "left by a killed run");
  dir.write("dest/" + alive, "another run's");
  dir.write("dest/.quorvine-notes.tmp", "not ours");
  dir.write("new", "new bytes");
  std::error_code ec;
  replace_atomically(dir.path_of("new"), dir.path_of("dest"), "file_id.diz", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.names("dest"), (Names{".quorvine-1-0.tmp", ".quorvine-notes.tmp", "file_id.diz"}));
}

TEST(WriteNewFileTest, ReplacesASymlinkInsteadOfWritingThroughIt) {
  test::ScratchDir dir;
  dir.write("elsewhere", "untouched");
  dir.make_symlink(dir.path_of("elsewhere"), "list");
  std::error_code ec;
  write_new_file(dir.path_of("list"), "A\r\n", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("list"), "A\r\n");
  EXPECT_EQ(dir.read("elsewhere"), "untouched");
  write_new_file(dir.path_of("list"), "", ec);
  EXPECT_EQ(dir.read("list"), "");
}

TEST(AppendFileTest, AppendsAtTheEndThroughALinkedLog) {
  test::ScratchDir dir;
  dir.write("text", std::string("a\x1a\0b", 4));
  dir.write("logs/real.log", std::string("head\x1a\r\n"));
  dir.make_symlink(dir.path_of("logs/real.log"), "log");
  std::error_code ec;
  append_file(dir.path_of("text"), dir.path_of("log"), ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("logs/real.log"), std::string("head\x1a\r\na\x1a\0b", 11));

  append_file(dir.path_of("missing"), dir.path_of("new.log"), ec);
  EXPECT_TRUE(ec);
  EXPECT_FALSE(dir.exists("new.log"));
  append_file(dir.path_of("text"), dir.path_of("new.log"), ec);
  EXPECT_EQ(dir.read("new.log"), std::string("a\x1a\0b", 4));
}

TEST(RemoveTest, DeletesNamesButNotDirectories) {
  test::ScratchDir dir;
  dir.write("target", "t");
  dir.make_symlink(dir.path_of("target"), "link");
  dir.make_fifo("fifo");
  dir.make_dir("sub");
  std::error_code ec;
  for (const char* name : {"link", "fifo"}) {
    remove_file(dir.path_of(name), ec);
    EXPECT_FALSE(ec) << name;
  }
  remove_file(dir.path_of("sub"), ec);
  EXPECT_TRUE(ec);
  remove_file(dir.path_of("gone"), ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(dir.names(), (Names{"sub", "target"}));
}

TEST(RemoveMatchingTest, LeavesDirectoriesAndFifosAlone) {
  test::ScratchDir dir;
  dir.write("a1", "x");
  dir.write("b1", "x");
  dir.make_symlink("nowhere", "a2");
  dir.make_dir("a3");
  dir.make_fifo("a4");
  std::error_code ec;
  remove_matching(
      dir.path(), [](std::string_view name) { return name[0] == 'a'; }, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.names(), (Names{"a3", "a4", "b1"}));
  remove_matching(
      dir.path_of("none"), [](std::string_view) { return true; }, ec);
  EXPECT_TRUE(ec);
}

TEST(IdentityTest, TellsOneDirectoryUnderTwoNames) {
  test::ScratchDir dir;
  dir.make_dir("one");
  dir.make_dir("two");
  dir.make_symlink(dir.path_of("one"), "alias");
  dir.write("file", "f");
  std::error_code ec;
  FileIdentity one = identity_of_directory(dir.path_of("one"), ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(identity_of_directory(dir.path_of("alias"), ec), one);
  EXPECT_EQ(identity_of_directory(dir.path_of("one/."), ec), one);
  EXPECT_FALSE(identity_of_directory(dir.path_of("two"), ec) == one);
  identity_of_directory(dir.path_of("file"), ec);
  EXPECT_TRUE(ec);
  identity_of_directory(dir.path_of("missing"), ec);
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace quorvine::host
