#include "run/plain_run/run_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "host/disk.h"
#include "report/clock_stamps.h"
#include "report/process_log.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

host::SystemDisk system_disk;

std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// A small board with one upload, the current directory its work directory.
class RunDriverTest : public ::testing::Test {
 protected:
  RunDriverTest() {
    for (const char* d : {"work", "upload", "files", "lists", "logs"}) dir_.make_dir(d);
    dir_.write("work/quorvine.cfg",
               crlf({"..\\upload", "..\\files", "..\\lists", "..\\logs\\quorvine.log", "x"}));
    dir_.write("lists/quorvine.bad", "");
    dir_.write("upload/FILE_ID.DIZ", "text\r\n");
    cwd_.emplace(dir_.path_of("work"));
  }
  test::ScratchDir dir_;
  std::optional<test::CwdGuard> cwd_;
  test::RecordingConsole console_;
};

// Each reading moves the clock on by one day: the run that crosses midnight.
class DayPerReadingClock final : public host::Clock {
 public:
  host::ClockReading now() override {
    host::ClockReading reading{2026, 12, day_++, 23, 59, 59, 99};
    return reading;
  }

 private:
  int day_ = 1;
};

TEST_F(RunDriverTest, EachStampPairIsOneReading) {
  DayPerReadingClock clock;
  ASSERT_EQ(run_quorvine(console_, clock, system_disk), kNormalStatus);
  // The log head takes the first reading, the completion line the second.
  const host::ClockReading first{2026, 12, 1, 23, 59, 59, 99};
  const host::ClockReading second{2026, 12, 2, 23, 59, 59, 99};
  EXPECT_NE(dir_.read("logs/quorvine.log")->find(report::log_stamp_line(first)), std::string::npos)
      << *dir_.read("logs/quorvine.log");
  const std::string completion =
      "QUORVINE finished on " + report::clock_time(second) + " on " + report::clock_date(second);
  EXPECT_NE(console_.written().find(completion), std::string::npos) << console_.written();
}

class ThrowingClock final : public host::Clock {
 public:
  host::ClockReading now() override { throw std::runtime_error("no clock"); }
};

// Whatever else goes wrong ends the run the way a run error does: the report,
// the channels closed, status 255.
TEST_F(RunDriverTest, AnyOtherFailureIsAnInternalError) {
  ThrowingClock clock;
  EXPECT_EQ(run_quorvine(console_, clock, system_disk), 255);
  EXPECT_NE(
      console_.written().find("Internal error in line 0 of module QUORVI5S at address 2F4A:0020"),
      std::string::npos)
      << console_.written();
}

// A log that names a work file is that file: what the steps append of it is
// what it holds by then, not what they wrote to it before.
TEST_F(RunDriverTest, ALogThatIsTheNewFileGivesEachStepWhatItHoldsThen) {
  test::FakeClock clock;
  ASSERT_EQ(run_quorvine(console_, clock, system_disk), kNormalStatus);
  const std::string cleaned = dir_.read("upload/FILE_ID.DIZ").value_or("");
  dir_.write("upload/FILE_ID.DIZ", "text\r\n");
  dir_.write("work/quorvine.cfg",
             crlf({"..\\upload", "..\\files", "..\\lists", "zox_id.diz", "x"}));
  ASSERT_EQ(run_quorvine(console_, clock, system_disk), kNormalStatus);
  // The head, the old text and the second head go into the new file; then
  // the new text appended, all of that once more; then that copied back.
  const std::string once = cleaned + "\r\n" + report::log_stamp_line(clock.now()) +
                           "\r\n--Old DIZ\r\ntext\r\n\r\n--New DIZ\r\n";
  EXPECT_EQ(dir_.read("upload/FILE_ID.DIZ"), once + once);
  EXPECT_EQ(dir_.read("files/file_id.diz"), once + once);
}

}  // namespace
}  // namespace quorvine::run
