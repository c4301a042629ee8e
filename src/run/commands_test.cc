#include "run/commands.h"

#include <gtest/gtest.h>

#include "host/disk.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

host::SystemDisk system_disk;

using test::RecordingConsole;
using test::ScratchDir;

struct Outcome {
  int status;
  std::string output;
  std::string errors;
};

Outcome run(const std::vector<std::string>& args, const test::ConsoleSetup& setup) {
  RecordingConsole console(setup);
  test::FakeClock clock;
  int status = run_main(args, console, clock, system_disk);
  return Outcome{status, console.flushed(), console.errors()};
}

Outcome run(const std::vector<std::string>& args) {
  return run(args, RecordingConsole::redirected());
}

// A tree whose run fails at once: quorvine.cfg names no list.
void write_failing_tree(const ScratchDir& dir) {
  dir.write("quorvine.cfg", "up\r\nfiles\r\nno-lists\r\nlog.txt\r\nspare\r\n");
  dir.make_dir("up");
  dir.make_dir("files");
}

TEST(RunMain, UsageErrorIsOneLineOnStandardErrorAndTouchesNothing) {
  ScratchDir dir;
  write_failing_tree(dir);
  test::CwdGuard cwd(dir.path());
  std::vector<std::string> before = dir.names();
  Outcome out = run({"--bogus"});
  EXPECT_EQ(out.status, kUsageStatus);
  EXPECT_EQ(out.output, "");
  EXPECT_EQ(out.errors, "quorvine: unknown option --bogus (quorvine --help lists the options)\n");
  EXPECT_EQ(dir.names(), before);
}

TEST(RunMain, HelpAndVersionAnswerOnStandardOutput) {
  ScratchDir dir;
  write_failing_tree(dir);
  test::CwdGuard cwd(dir.path());
  std::vector<std::string> before = dir.names();
  for (const char* ask : {"--help", "-h", "/?"}) {
    Outcome out = run({ask});
    EXPECT_EQ(out.status, 0) << ask;
    EXPECT_EQ(out.output.rfind("Usage: quorvine", 0), 0u) << ask;
    EXPECT_EQ(out.errors, "");
  }
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, version_line());
  EXPECT_EQ(version.output.rfind("quorvine 5.00 (", 0), 0u);
  EXPECT_EQ(dir.names(), before);
}

TEST(RunMain, MissingDirectoryOfDashC) {
  ScratchDir dir;
  test::CwdGuard cwd(dir.path());
  Outcome out = run({"-C", "nowhere\x1B[2J", "--quiet"});
  EXPECT_EQ(out.status, kUsageStatus);
  EXPECT_EQ(out.output, "");
  // The host's own words: Windows refuses the escape byte in a name before
  // it looks for the directory.
  EXPECT_TRUE(out.errors == "quorvine: -C nowhere\\x1B[2J: No such file or directory\n" ||
              out.errors == "quorvine: -C nowhere\\x1B[2J: Invalid name\n")
      << out.errors;
  EXPECT_TRUE(dir.names().empty());
}

TEST(RunMain, ArchivesAreTakenFromTheStartingDirectoryAndNamedAsGiven) {
  ScratchDir work;
  ScratchDir start;
  start.write("up/a.zip", "not a zip");
  test::CwdGuard cwd(start.path());
  Outcome out = run({"-C", work.path(), "--quiet", "--archive", "up/a.zip", "up/\x1B.zip"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.output, "");
  EXPECT_EQ(out.errors,
            "up/a.zip: left as it is: not a readable ZIP archive\n"
            "up/\\x1B.zip: left as it is: no such file\n");
  EXPECT_EQ(start.read("up/a.zip"), "not a zip");
}

TEST(RunMain, QuietRunShowsOnlyTheFailureReportEvenOnATerminal) {
  ScratchDir dir;
  write_failing_tree(dir);
  ScratchDir elsewhere;
  test::CwdGuard cwd(elsewhere.path());
  Outcome out = run({"upload.zip", "-C", dir.path(), "--quiet"}, RecordingConsole::terminal());
  EXPECT_EQ(out.status, 255);
  EXPECT_EQ(out.output, "\r\nPath not found in line 0 of module QUORVI5S at address 2F4A:0120\r\n");
  EXPECT_EQ(out.errors, "");
}

TEST(RunMain, RunWithoutOptionsShowsTheScreen) {
  ScratchDir dir;
  write_failing_tree(dir);
  test::CwdGuard cwd(dir.path());
  Outcome out = run({"UPLOAD.ZIP"});
  EXPECT_EQ(out.status, 255);
  EXPECT_NE(out.output.find("Reading QUORVINE.CFG file........\r\n"), std::string::npos);
  EXPECT_NE(out.output.find(" Version 5.00"), std::string::npos);
}

}  // namespace
}  // namespace quorvine::run
