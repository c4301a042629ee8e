#include "run/fail_run.h"

#include <gtest/gtest.h>

#include "support/recording_console.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

constexpr Site kSite{0x2F4A, 0x0084};

TEST(FailRun, ReportLine) {
  EXPECT_EQ(report_line(RunError{kFileNotFound, kSite}),
            "File not found in line 0 of module QUORVI5S at address 2F4A:0084");
}

TEST(FailRun, FailureReasonIsOneLineWithThePathAndTheSystemsWords) {
  struct Case {
    RunError error;
    std::string reason;
  } cases[] = {
      {{kPathFileAccessError, Site{0x2F4A, 0x0A10}, "/var/lib/quorvine/quorvine.lst",
        "Permission denied"},
       "Path/File access error at 2F4A:0A10: /var/lib/quorvine/quorvine.lst: Permission denied"},
      {{kFileNotFound, kSite}, "File not found at 2F4A:0084"},
      {{kPathFileAccessError, kSite, "/srv/fifo", ""},
       "Path/File access error at 2F4A:0084: /srv/fifo"},
      // Windows' words end with a full stop and CR LF; a planted name steers nothing.
      {{kPermissionDenied, kSite, "C:\\QUORVINE\\quorvine.lst", "Access is denied.\r\n"},
       "Permission denied at 2F4A:0084: C:\\QUORVINE\\quorvine.lst: Access is denied"},
      {{kDiskFull, kSite, "up/\x1B[2J\r\nx.zip", "No space left on device"},
       "Disk full at 2F4A:0084: up/\\x1B[2J\\x0D\\x0Ax.zip: No space left on device"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_reason(c.error), c.reason);
}

TEST(FailRun, RedirectedReportDoesNotWait) {
  test::RecordingConsole console(test::RecordingConsole::redirected());
  report::StatusScreen screen(console);
  files::FileChannels channels;
  screen.show_text("Reading QUORVINE.CFG file........", true);
  EXPECT_EQ(fail_run(RunError{kFileNotFound, kSite}, screen, channels, console), 255);
  EXPECT_EQ(console.flushed(),
            "Reading QUORVINE.CFG file........\r\n"
            "\r\nFile not found in line 0 of module QUORVI5S at address 2F4A:0084\r\n");
  EXPECT_EQ(console.key_waits(), 0);
}

TEST(FailRun, AtTheConsoleWaitsForOneKey) {
  test::RecordingConsole console(test::RecordingConsole::terminal());
  report::StatusScreen screen(console);
  files::FileChannels channels;
  screen.clear_screen();
  EXPECT_EQ(fail_run(RunError{kDiskFull, kSite}, screen, channels, console), 255);
  EXPECT_EQ(console.key_waits(), 1);
  EXPECT_EQ(screen.row(2).substr(0, 38), "Disk full in line 0 of module QUORVI5S");
  EXPECT_EQ(screen.row(4).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(screen.cursor_row(), 5);
}

TEST(FailRun, FailureWhileClosingIsReportedAfterTheFirst) {
  test::ScratchDir dir;
  int status = test::run_with_file_size_limit(550, [&] {
    test::RecordingConsole console(test::RecordingConsole::redirected());
    report::StatusScreen screen(console);
    files::FileChannels channels;
    channels.open_file(dir.path_of("zox_id.diz"), 4, files::Mode::kOutput, Site{0x3106, 0x0200});
    channels.write_line(4, std::string(600, 'x'));  // the rest waits for the close
    channels.open_file(dir.path_of("other.txt"), 9, files::Mode::kOutput, Site{0x33C0, 0x0050});
    channels.write_line(9, "kept");
    int result = fail_run(RunError{kFileNotFound, kSite}, screen, channels, console);
    const std::string want =
        "\r\nFile not found in line 0 of module QUORVI5S at address 2F4A:0084\r\n"
        "\r\nDisk full in line 0 of module QUORVI5S at address 3106:0206\r\n";
    if (console.flushed() != want) return 2;
    if (channels.is_open(4) || channels.is_open(9)) return 3;
    return result == 255 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("other.txt"), "kept\r\n") << "the other channels are closed all the same";
}

}  // namespace
}  // namespace quorvine::run
