#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/disk.h"
#include "host/lock.h"
#include "host/path_facts.h"
#include "store/listing.h"
#include "store/lock_protocols.h"
#include "store/name_scope.h"
#include "store/replacement.h"
#include "support/scratch_dir.h"

namespace quorvine::store {
// The host's primitives, which these tests set the scene with.
using namespace host;  // NOLINT(google-build-using-namespace)
namespace {

host::SystemDisk system_disk;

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

// One resolution for every name: the exact name first, else the first
// case-insensitive match in byte order, component by component; backslashes
// separate; what does not exist stays as written; NUL is the null device.
TEST(ResolvePathTest, FindsEachComponentWithoutRegardToCase) {
  test::ScratchDir dir;
  dir.write("Up/DL/FILE_ID.DIZ", "a");
  dir.write("Up/DL/File_Id.Diz", "b");
  dir.write("Up/dl2/file_id.diz", "c");
  dir.make_dir("UP");
  const std::string root = dir.path();
  struct {
    std::string name;
    std::string want;
  } cases[] = {
      {root + "/Up/DL/FILE_ID.DIZ", root + "/Up/DL/FILE_ID.DIZ"},     // as written
      {root + "\\up\\dl\\file_id.diz", root + "/UP/dl/file_id.diz"},  // UP exists, empty
      {root + "/uP/dL/file_id.diz", root + "/UP/dL/file_id.diz"},
      {root + "/Up/dl/file_id.diz", root + "/Up/DL/FILE_ID.DIZ"},  // first in byte order
      {root + "/Up/DL2/FILE_ID.DIZ", root + "/Up/dl2/file_id.diz"},
      {root + "/Up/DL/new.txt", root + "/Up/DL/new.txt"},
      {root + "/none/DL/x", root + "/none/DL/x"},
      {root + "/Up/DL/nul", "/dev/null"},
      {root + "/Up/DL/Nul.Log", "/dev/null"},
      {root + "/Up/./DL/../DL/file_id.DIZ", root + "/Up/./DL/../DL/FILE_ID.DIZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_path(c.name), c.want) << c.name;
}

TEST(ReplaceAtomicallyTest, KeepsThePermissionsOfTheReplacedFile) {
  test::ScratchDir dir;
  dir.write("new", "new bytes");
  dir.write("dest/old", "old");
  std::filesystem::permissions(dir.path_of("dest/old"), std::filesystem::perms(0640));
  std::error_code ec;
  replace_atomically(system_disk, dir.path_of("new"), dir.path_of("dest"), "old", ec);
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
    replace_atomically(system_disk, dir.path_of(c.source), dir.path_of("dest"), c.name, ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(dir.names("dest"), (Names{"kept", "taken"}));
    EXPECT_EQ(dir.read("dest/kept"), "kept");
  }
}

// A temporary file goes only when nobody holds it and its name has exactly
// the form the replacements give: a live one of a run whose process this one
// cannot see (another namespace: its id names a process that is gone here)
// stays, and so does every file that merely looks like one.
TEST(ReplaceAtomicallyTest, RemovesOnlyTemporariesThatNobodyHolds) {
  test::ScratchDir dir;
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string gone = std::to_string(dead);
  const Names kept = {
      ".quorvine-" + gone + "-1.tmp",  // held below
      ".quorvine-notes.tmp",           ".quorvine-0" + gone + "-0.tmp",
      ".quorvine-" + gone + "-00.tmp", ".quorvine-" + gone + "-0-2.tmp",
      ".quorvine-" + gone + "-.tmp",   ".quorvine-" + gone + "-0.tmp.bak",
      "x.quorvine-" + gone + "-0.tmp", ".quorvine-" + gone + "-0.TMP",
  };
  for (const std::string& name : kept) dir.write("dest/" + name, "not an orphan");
  dir.write("dest/.quorvine-" + gone + "-0.tmp", "left by a killed run");
  dir.write("dest/.quorvine-1-0.tmp", "left by a killed run of a process id in use");
  std::error_code ec;
  HeldLock live = HeldLock::try_lock_file(dir.path_of("dest/" + kept[0]), ec);
  ASSERT_TRUE(live.held()) << ec.message();
  dir.write("new", "new bytes");
  replace_atomically(system_disk, dir.path_of("new"), dir.path_of("dest"), "file_id.diz", ec);
  EXPECT_FALSE(ec);
  Names expected = kept;
  expected.push_back("file_id.diz");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.names("dest"), expected);
  for (const std::string& name : kept) EXPECT_EQ(dir.read("dest/" + name), "not an orphan");
}

TEST(WriteNewFileTest, ReplacesASymlinkInsteadOfWritingThroughIt) {
  test::ScratchDir dir;
  dir.write("elsewhere", "untouched");
  dir.make_symlink(dir.path_of("elsewhere"), "list");
  std::error_code ec;
  write_new_file(system_disk, dir.path_of("list"), "A\r\n", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("list"), "A\r\n");
  EXPECT_EQ(dir.read("elsewhere"), "untouched");
  write_new_file(system_disk, dir.path_of("list"), "", ec);
  EXPECT_EQ(dir.read("list"), "");
}

TEST(AppendFileTest, AppendsAtTheEndThroughALinkedLog) {
  test::ScratchDir dir;
  dir.write("text", std::string("a\x1a\0b", 4));
  dir.write("logs/real.log", std::string("head\x1a\r\n"));
  dir.make_symlink(dir.path_of("logs/real.log"), "log");
  std::error_code ec;
  append_file(dir.path_of("text"), dir.path_of("log"), AppendUntil::kEnd, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("logs/real.log"), std::string("head\x1a\r\na\x1a\0b", 11));

  append_file(dir.path_of("missing"), dir.path_of("new.log"), AppendUntil::kEnd, ec);
  EXPECT_TRUE(ec);
  EXPECT_FALSE(dir.exists("new.log"));
  append_file(dir.path_of("text"), dir.path_of("new.log"), AppendUntil::kEnd, ec);
  EXPECT_EQ(dir.read("new.log"), std::string("a\x1a\0b", 4));
}

// A text copied into the log stops before its first byte 26, which would
// otherwise be where the next record head starts; a source that is the
// destination itself is copied once, not until the disk is full.
TEST(AppendFileTest, StopsAtTheEndMarkAndAtTheLengthItBeganWith) {
  test::ScratchDir dir;
  dir.write("text", std::string("ab\x1a"
                                "cd\x1a",
                                6));
  dir.write("log", "L");
  std::error_code ec;
  append_file(dir.path_of("text"), dir.path_of("log"), AppendUntil::kFirstEndMark, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("log"), "Lab");
  append_file(dir.path_of("log"), dir.path_of("log"), AppendUntil::kEnd, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("log"), "LabLab");
}

TEST(CopyRegularFileTest, CopiesAtMostTheLimit) {
  test::ScratchDir dir;
  dir.write("big", std::string(100, 'x'));
  std::error_code ec;
  copy_regular_file(system_disk, dir.path_of("big"), dir.path_of("copy"), 64, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir.read("copy"), std::string(64, 'x'));
  copy_regular_file(system_disk, dir.path_of("big"), dir.path_of("copy"), 1000, ec);
  EXPECT_EQ(dir.read("copy"), std::string(100, 'x'));
}

TEST(ListRegularFilesTest, NamesEveryRegularMatchInByteOrder) {
  test::ScratchDir dir;
  dir.write("up/file_id.diz", "a");
  dir.write("up/FILE_ID.DIZ", "b");
  dir.write("up/File_Id.Diz", "c");
  dir.write("up/other", "d");
  dir.make_dir("up/FILE_id.diz");
  dir.make_symlink(dir.path_of("up/other"), "up/file_ID.diz");
  dir.make_fifo("up/file_id.DIZ");
  std::error_code ec;
  const auto matches = [](std::string_view name) {
    return equal_ignoring_case(name, "file_id.diz");
  };
  EXPECT_EQ(list_regular_files(dir.path_of("up"), matches, ec),
            (Names{"FILE_ID.DIZ", "File_Id.Diz", "file_id.diz"}));
  EXPECT_FALSE(ec);
  list_regular_files(dir.path_of("none"), matches, ec);
  EXPECT_TRUE(ec);
}

TEST(FreshFileTest, NeverWritesThroughALinkOrAHardLink) {
  test::ScratchDir dir;
  dir.write("log", "precious");
  dir.make_symlink(dir.path_of("log"), "soft");
  ASSERT_EQ(::link(dir.path_of("log").c_str(), dir.path_of("hard").c_str()), 0);
  for (const char* name : {"soft", "hard"}) {
    std::error_code ec;
    File file = File::create_fresh(dir.path_of(name), ec);
    ASSERT_TRUE(file.is_open()) << name << ": " << ec.message();
    EXPECT_EQ(file.write("new", 3, ec), 3u);
    file.close();
    EXPECT_EQ(dir.read(name), "new") << name;
    EXPECT_EQ(dir.read("log"), "precious") << name;
  }
  dir.make_dir("taken");
  std::error_code ec;
  EXPECT_FALSE(File::create_fresh(dir.path_of("taken"), ec).is_open());
  EXPECT_EQ(ec, std::errc::is_a_directory);
}

// A directory shared by a group (set group ID, group-writable) gives every
// file made in it the group's write, whatever the umask; elsewhere the umask
// rules. Each way the host makes a file, and a file that was there before
// keeps its mode.
TEST(SharedDirectoryTest, FilesMadeThereAreWritableByTheGroup) {
  test::ScratchDir dir;
  dir.make_dir("shared");
  dir.make_dir("private");
  ASSERT_EQ(::chmod(dir.path_of("shared").c_str(), 02775), 0);
  ASSERT_EQ(::chmod(dir.path_of("private").c_str(), 0755), 0);
  dir.write("source", "bytes");
  const mode_t umask_before = ::umask(022);
  struct Maker {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const Maker makers[] = {
      {"open",
       [](const std::string& p) {
         std::error_code ec;
         File::open(p, Access::kAppend, true, ec);
       }},
      {"open_unshared",
       [](const std::string& p) {
         std::error_code ec;
         File::open_unshared(p, ec);
       }},
      {"create_fresh",
       [](const std::string& p) {
         std::error_code ec;
         File::create_fresh(p, ec);
       }},
      {"write_new_file",
       [](const std::string& p) {
         std::error_code ec;
         write_new_file(system_disk, p, "x", ec);
       }},
      {"lock_file",
       [](const std::string& p) {
         std::error_code ec;
         HeldLock::lock_file(p, ec);
       }},
  };
  auto mode_of = [&](const std::string& relative) {
    struct stat st;
    return ::stat(dir.path_of(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  dir.write("shared/standing", "");
  ::chmod(dir.path_of("shared/standing").c_str(), 0644);
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.name);
    maker.make(dir.path_of(std::string("shared/") + maker.name));
    maker.make(dir.path_of(std::string("private/") + maker.name));
    EXPECT_EQ(mode_of(std::string("shared/") + maker.name), 0664u);
    EXPECT_EQ(mode_of(std::string("private/") + maker.name), 0644u);
  }
  std::error_code ec;
  File::open(dir.path_of("shared/standing"), Access::kAppend, true, ec);
  EXPECT_EQ(mode_of("shared/standing"), 0644u);
  // A temporary meant for its owner alone is not shared.
  File own = File::create_temporary(dir.path_of("shared/own"), ec, /*owner_only=*/true);
  ASSERT_TRUE(own.is_open()) << ec.message();
  EXPECT_EQ(mode_of("shared/own"), 0600u);
  ::umask(umask_before);
}

// A directory only its group may write names that group to a process that
// is not in it (what --check tells a BBS user who is not in the group).
TEST(SharedDirectoryTest, ProbeNamesTheGroupThatMayWrite) {
  test::ScratchDir dir;
  dir.make_dir("shared");
  dir.make_dir("closed");
  ::chmod(dir.path_of("shared").c_str(), 02775);
  ::chmod(dir.path_of("closed").c_str(), 0755);
  ::chmod(dir.path().c_str(), 0755);
  struct stat st;
  ASSERT_EQ(::stat(dir.path_of("shared").c_str(), &st), 0);
  const struct group* owner = ::getgrgid(st.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string group = owner->gr_name;
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to become a user outside the group";
  int status = test::run_unprivileged([&] {
    PathFacts shared = probe_path(dir.path_of("shared"));
    PathFacts closed = probe_path(dir.path_of("closed"));
    bool right = !shared.writable && shared.writing_group == group && !shared.joined_later &&
                 !closed.writable && closed.writing_group.empty();
    return right ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(HeldLockTest, ASecondLockWaitsThenFails) {
  test::ScratchDir dir;
  std::error_code ec;
  HeldLock first = lock_directory_in_turn(dir.path(), std::string(), false, 0, {}, ec);
  ASSERT_TRUE(first.held()) << ec.message();
  // flock locks belong to the open file, so a child's own open conflicts.
  const int status = test::run_in_child([&] {
    int waits = 0;
    std::error_code child_ec;
    HeldLock second = lock_directory_in_turn(
        dir.path(), std::string(), false, 1, [&] { ++waits; }, child_ec);
    return (!second.held() && child_ec == std::errc::device_or_resource_busy && waits == 1) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  first = HeldLock();
  EXPECT_EQ(
      test::run_in_child([&] {
        std::error_code child_ec;
        return lock_directory_in_turn(dir.path(), std::string(), false, 0, {}, child_ec).held() ? 0
                                                                                                : 1;
      }),
      0);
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

// On POSIX a name opens the entry of exactly that name.
TEST(EntryNames, EachNameIsItsOwnEntry) {
  EXPECT_EQ(name_as_opened("FILE_ID.DIZ. "), "FILE_ID.DIZ. ");
  EXPECT_EQ(name_as_opened("file_id.old"), "file_id.old");
}

}  // namespace
}  // namespace quorvine::store
