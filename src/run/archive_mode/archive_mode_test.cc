// The archive call told of a failure of the disk while its batch is put in
// place, through a disk that fails one chosen call.
#include "run/archive_mode/archive_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

#include "archive/uploaded_archive.h"
#include "run/fail_run.h"
#include "support/fake_clock.h"
#include "support/faulty_disk.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine::run {
namespace {

using host::DiskOp;

std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST(ArchiveModeFaults, ABatchThatCannotBePutInPlaceIsSaidAndEndsTheCall) {
  struct Case {
    const char* what;
    DiskOp op;
    bool rewritten;    // the archive on the disk is the new one
    const char* line;  // what standard error says of it
  };
  const Case cases[] = {
      {"the new archive cannot take the name", DiskOp::kRename, false, "up.zip: not rewritten: "},
      // The new archive has the name, its directory's entry not forced: the
      // call says so, counts it as cleaned, and ends with 255.
      {"the directory cannot be forced", DiskOp::kSyncDirectory, true,
       "up.zip: replaced, but its folder was not forced to disk: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    for (const char* d : {"work", "upload", "files", "lists", "logs"}) dir.make_dir(d);
    dir.write("work/quorvine.cfg",
              crlf({"..\\upload", "..\\files", "..\\lists", "..\\logs\\quorvine.log", "x"}));
    dir.write("lists/quorvine.bad", "Old ad\r\n");
    test::ZipSpec spec;
    spec.entries = {{"FILE_ID.DIZ", "Super Tool\r\nOld ad\r\n"}};
    test::write_zip_python(dir.path_of("up.zip"), spec);
    test::CwdGuard cwd(dir.path_of("work"));
    test::RecordingConsole console;
    test::FakeClock clock;
    // The archive's own rename, or the sync of the directory it is in.
    test::FaultyDisk disk(c.op, 1, std::make_error_code(std::errc::io_error),
                          c.op == DiskOp::kRename ? "/up.zip" : dir.path());
    const int status =
        run_archive_mode({{"up.zip", dir.path_of("up.zip")}}, console, clock, disk, RunSettings{});
    EXPECT_EQ(status, kFailureStatus);
    EXPECT_TRUE(disk.failed());
    EXPECT_NE(console.errors().find(c.line + std::make_error_code(std::errc::io_error).message()),
              std::string::npos)
        << console.errors();
    EXPECT_EQ(console.errors().find("not rewritten") != std::string::npos, !c.rewritten)
        << console.errors();
    EXPECT_EQ(archive::UploadedArchive::open(dir.path_of("up.zip")).description().bytes !=
                  "Super Tool\r\nOld ad\r\n",
              c.rewritten);
  }
}

// A new archive that finds no room while others wait in the batch has them
// put in place first and is tried once more: the call cleans both.
TEST(ArchiveModeFaults, ANewArchiveWithoutRoomPutsTheBatchInPlaceFirst) {
  const auto make_tree = [](const test::ScratchDir& dir) {
    for (const char* d : {"work", "upload", "files", "lists", "logs", "arcs"}) dir.make_dir(d);
    dir.write("work/quorvine.cfg",
              crlf({"..\\upload", "..\\files", "..\\lists", "..\\logs\\quorvine.log", "x"}));
    dir.write("lists/quorvine.bad", "Old ad\r\n");
    for (const char* name : {"arcs/a.zip", "arcs/b.zip"}) {
      test::ZipSpec spec;
      spec.entries = {{"FILE_ID.DIZ", std::string(name) + "\r\nOld ad\r\n"}};
      test::write_zip_python(dir.path_of(name), spec);
    }
  };
  const auto call = [](const test::ScratchDir& dir, host::Disk& disk, test::RecordingConsole& out) {
    test::CwdGuard cwd(dir.path_of("work"));
    test::FakeClock clock;
    return run_archive_mode(
        {{"a.zip", dir.path_of("arcs/a.zip")}, {"b.zip", dir.path_of("arcs/b.zip")}}, out, clock,
        disk, RunSettings{});
  };
  // Which of the temporary files made is the second archive's.
  int second = 0;
  {
    test::ScratchDir dir;
    make_tree(dir);
    test::FaultyDisk counting;
    test::RecordingConsole console;
    ASSERT_EQ(call(dir, counting, console), kNormalStatus) << console.errors();
    int made = 0, archives = 0;
    for (const test::FaultyDisk::Call& c : counting.calls()) {
      if (c.op != DiskOp::kCreate || !c.path.ends_with(".tmp")) continue;
      ++made;
      if (c.path.find("/arcs/.quorvine-") != std::string::npos && ++archives == 2) second = made;
    }
  }
  ASSERT_GT(second, 0);
  test::ScratchDir dir;
  make_tree(dir);
  test::FaultyDisk disk(DiskOp::kCreate, second,
                        std::make_error_code(std::errc::no_space_on_device), ".tmp");
  test::RecordingConsole console;
  EXPECT_EQ(call(dir, disk, console), kNormalStatus) << console.errors();
  EXPECT_TRUE(disk.failed());
  EXPECT_EQ(console.errors(), "");
  for (const char* name : {"arcs/a.zip", "arcs/b.zip"}) {
    EXPECT_EQ(archive::UploadedArchive::open(dir.path_of(name)).description().bytes,
              std::string(name) + " \r\n")  // cleaned and re-wrapped
        << name;
  }
}

}  // namespace
}  // namespace quorvine::run
