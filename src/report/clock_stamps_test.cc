#include "report/clock_stamps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "files/file_channels.h"
#include "report/process_log.h"
#include "support/scratch_dir.h"

namespace quorvine::report {
namespace {

using host::ClockReading;

TEST(ClockTime, RoundsByHundredthsWithCarries) {
  struct Case {
    ClockReading reading;
    const char* want;
  } cases[] = {
      {{1996, 3, 4, 9, 5, 7, 0}, "09:05:07"},     {{1996, 3, 4, 9, 5, 7, 49}, "09:05:07"},
      {{1996, 3, 4, 9, 5, 7, 50}, "09:05:08"},    {{1996, 3, 4, 0, 0, 0, 0}, "00:00:00"},
      {{1996, 3, 4, 10, 0, 59, 50}, "10:01:00"},  {{1996, 3, 4, 10, 59, 59, 99}, "11:00:00"},
      {{1996, 3, 4, 23, 59, 59, 49}, "23:59:59"}, {{1996, 3, 4, 23, 59, 59, 50}, "24:00:00"},
      {{1996, 3, 4, 23, 59, 59, 75}, "24:00:00"}, {{1996, 3, 4, 23, 59, 58, 99}, "23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock_time(c.reading), c.want) << c.reading.hour << ":" << c.reading.minute << ":"
                                             << c.reading.second << "." << c.reading.hundredths;
  }
}

TEST(ClockDate, MonthDayAndFourDigitYear) {
  struct Case {
    ClockReading reading;
    const char* want;
  } cases[] = {
      {{1996, 3, 4, 9, 5, 7, 0}, "03-04-1996"},
      {{1999, 12, 31, 23, 59, 59, 99}, "12-31-1999"},  // the time never moves the date
      {{2000, 1, 1, 0, 0, 0, 0}, "01-01-2000"},
      {{2099, 10, 9, 0, 0, 0, 0}, "10-09-2099"},
      {{2100, 2, 28, 0, 0, 0, 0}, "02-28-2100"},
      {{2345, 7, 15, 0, 0, 0, 0}, "07-15-2345"},
  };
  for (const Case& c : cases) EXPECT_EQ(clock_date(c.reading), c.want);
}

TEST(ClockStamps, LogStampLineTakesTimeAndDateFromOneReading) {
  struct Case {
    ClockReading reading;
    const char* want;
  } cases[] = {
      {{2024, 6, 30, 8, 7, 6, 50}, "-- File Processed on 08:07:07 06-30-2024"},
      // The rounded time may show 24:00:00; the date stays the reading's.
      {{1999, 12, 31, 23, 59, 59, 50}, "-- File Processed on 24:00:00 12-31-1999"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_stamp_line(c.reading), c.want);
}

// A clock whose every reading is the next one in its list.
class SteppingClock final : public host::Clock {
 public:
  explicit SteppingClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}
  ClockReading now() override { return readings_.at(next_++); }

 private:
  std::vector<ClockReading> readings_;
  std::size_t next_ = 0;
};

TEST(ProcessLog, RecordHeadPairsTimeAndDateOfOneReading) {
  test::ScratchDir dir;
  test::CwdGuard cwd(dir.path());
  // Midnight passes between two readings: a second reading would give the
  // new year's date to the old year's time.
  SteppingClock clock({{1999, 12, 31, 23, 59, 59, 0}, {2000, 1, 1, 0, 0, 0, 0}});
  files::FileChannels channels;
  LogRecord::begin(channels, "q.log", nullptr, 0).write_head(clock);
  EXPECT_EQ(dir.read("q.log"), "\r\n-- File Processed on 23:59:59 12-31-1999\r\n--Old DIZ\r\n");
}

TEST(SystemClock, ReadsTheLocalCalendar) {
  host::SystemClock clock;
  ClockReading r = clock.now();
  EXPECT_GE(r.year, 2020);
  EXPECT_GE(r.month, 1);
  EXPECT_LE(r.month, 12);
  EXPECT_GE(r.day, 1);
  EXPECT_LE(r.day, 31);
  EXPECT_GE(r.hour, 0);
  EXPECT_LE(r.hour, 23);
  EXPECT_GE(r.hundredths, 0);
  EXPECT_LE(r.hundredths, 99);
  EXPECT_EQ(clock_time(r).size(), 8u);
  EXPECT_EQ(clock_date(r).size(), 10u);
}

}  // namespace
}  // namespace quorvine::report
