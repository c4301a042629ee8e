#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "host/disk.h"
#include "host/lock.h"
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

TEST(DirectoryWin32, SplitAndJoinKnowDrivesAndBothSeparators) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"C:\\BBS\\UPLOAD\\FILE_ID.DIZ", "C:\\BBS\\UPLOAD", "FILE_ID.DIZ"},
      {"C:\\FILE_ID.DIZ", "C:\\", "FILE_ID.DIZ"},
      {"C:FILE_ID.DIZ", "C:", "FILE_ID.DIZ"},
      {"upload/file_id.diz", "upload", "file_id.diz"},
      {"\\file_id.diz", "\\", "file_id.diz"},
      {"file_id.diz", ".", "file_id.diz"},
  };
  for (const Case& c : cases) {
    PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
  EXPECT_EQ(join_path("C:\\BBS", "x"), "C:\\BBS\\x");
  EXPECT_EQ(join_path("C:\\", "x"), "C:\\x");
  EXPECT_EQ(join_path("C:", "x"), "C:x");
}

// Win32 drops a name's trailing dots and spaces: the names that open the
// same entry are one name to the guards.
TEST(DirectoryWin32, NamesWin32MapsToOneEntryAreTheSame) {
  struct Case {
    const char* name;
    const char* opened;
  } cases[] = {
      {"FILE_ID.DIZ", "FILE_ID.DIZ"},
      {"FILE_ID.DIZ.", "FILE_ID.DIZ"},
      {"FILE_ID.DIZ ", "FILE_ID.DIZ"},
      {"file_id.old. . ", "file_id.old"},
      {"..", ".."},
      {"a.zip", "a.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_as_opened(c.name), c.opened) << c.name;
  }
  // And the system agrees.
  test::ScratchDir dir;
  dir.write("FILE_ID.DIZ", "x");
  EXPECT_EQ(dir.read("file_id.diz. "), "x");
}

TEST(DirectoryWin32, ReplacementKeepsEveryByteAndLeavesNoTemporary) {
  test::ScratchDir dir;
  const std::string bytes("new\r\n\x1A\0tail\n", 13);
  dir.write("source", bytes);
  dir.write("target/FILE_ID.DIZ", "old text that is longer than the new one");
  std::error_code ec;
  replace_atomically(system_disk, dir.path_of("source"), dir.path_of("target"), "FILE_ID.DIZ", ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(dir.read("target/FILE_ID.DIZ"), bytes);
  EXPECT_EQ(dir.names("target"), std::vector<std::string>{"FILE_ID.DIZ"});
}

// A replacement's temporary file cannot be deleted by anyone while it is
// being written, and still takes the name on commit.
TEST(DirectoryWin32, ALiveTemporaryCannotBeDeleted) {
  test::ScratchDir dir;
  dir.write("target/FILE_ID.DIZ", "old");
  std::error_code ec;
  Replacement replacement =
      Replacement::begin(system_disk, dir.path_of("target"), "FILE_ID.DIZ", ec);
  ASSERT_TRUE(replacement.is_open()) << ec.message();
  std::string temporary;
  for (const std::string& name : dir.names("target")) {
    if (name != "FILE_ID.DIZ") temporary = name;
  }
  ASSERT_FALSE(temporary.empty());
  remove_file(dir.path_of("target/" + temporary), ec);
  EXPECT_TRUE(ec);
  ASSERT_EQ(replacement.file().write("new", 3, ec), 3u);
  replacement.commit(Durability::kSynced, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(dir.read("target/FILE_ID.DIZ"), "new");
  EXPECT_EQ(dir.names("target"), std::vector<std::string>{"FILE_ID.DIZ"});
}

TEST(DirectoryWin32, ALockedDirectoryRefusesASecondLockAndStillLists) {
  test::ScratchDir dir;
  dir.write("quorvine.cfg", "x");
  // As a run does: the directory it locks is its current directory.
  test::CwdGuard cwd(dir.path());
  std::error_code ec;
  HeldLock first = lock_directory_in_turn(".", std::string(), false, 0, nullptr, ec);
  ASSERT_TRUE(first.held()) << ec.message();
  int waits = 0;
  HeldLock second = lock_directory_in_turn(
      dir.path(), std::string(), false, 0, [&waits] { ++waits; }, ec);
  EXPECT_EQ(waits, 0);  // no time to wait
  EXPECT_FALSE(second.held());
  EXPECT_EQ(ec, std::errc::device_or_resource_busy);
  // Files in it are still made, listed and replaced.
  write_new_file(system_disk, dir.path_of("quorvine.lst"), "a\r\n", ec);
  EXPECT_FALSE(ec) << ec.message();
  std::vector<std::string> names = list_regular_files(
      dir.path(), [](std::string_view) { return true; }, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(names, (std::vector<std::string>{"quorvine.cfg", "quorvine.lst"}));
  first = HeldLock();
  HeldLock third = lock_directory_in_turn(dir.path(), std::string(), false, 0, nullptr, ec);
  EXPECT_TRUE(third.held()) << ec.message();
}

// The lock sits beyond the end of the file: the file itself stays readable
// while another handle holds it.
TEST(DirectoryWin32, ALockedFileCanStillBeRead) {
  test::ScratchDir dir;
  dir.write("quorvine.log", "record\r\n");
  std::error_code ec;
  HeldLock lock = HeldLock::lock_file(dir.path_of("quorvine.log"), ec);
  ASSERT_TRUE(lock.held()) << ec.message();
  EXPECT_EQ(dir.read("quorvine.log"), "record\r\n");
  File other = File::open(dir.path_of("quorvine.log"), Access::kRead, false, ec);
  ASSERT_TRUE(other.is_open());
  other.lock_exclusive(false, ec);
  EXPECT_EQ(ec, std::errc::device_or_resource_busy);
}

// A temporary file of a process that has ended is removed by the next
// replacement in its directory; one of this process stays.
// A temporary file nobody holds is removed; one that is open as a writer
// holds it (without delete sharing) stays, whatever process id its name
// carries, and so does a name that only looks like one.
TEST(DirectoryWin32, OnlyTemporariesNobodyHoldsAreRemoved) {
  test::ScratchDir dir;
  const std::string orphan = ".quorvine-4000000-0.tmp";
  const std::string live = ".quorvine-4000000-1.tmp";
  const std::string look_alike = ".quorvine-4000000-01.tmp";
  for (const std::string& name : {orphan, live, look_alike}) dir.write(name, "x");
  dir.write("source", "new");
  const std::wstring live_path = std::filesystem::path(dir.path_of(live)).wstring();
  HANDLE writer = ::CreateFileW(live_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::error_code ec;
  replace_atomically(system_disk, dir.path_of("source"), dir.path(), "FILE_ID.DIZ", ec);
  ::CloseHandle(writer);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(dir.exists(orphan));
  EXPECT_TRUE(dir.exists(live));
  EXPECT_TRUE(dir.exists(look_alike));
}

}  // namespace
}  // namespace quorvine::store
