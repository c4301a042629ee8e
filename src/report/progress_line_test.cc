#include "report/progress_line.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/recording_console.h"

namespace quorvine::report {
namespace {

using test::FakeClock;
using test::RecordingConsole;

host::ClockReading at(int second, int hundredths = 0) {
  return host::ClockReading{2026, 12, 24, 23, 59, second, hundredths};
}

TEST(ProgressText, SaysHowFarHowFastAndHowLong) {
  struct Case {
    std::uint64_t done, total;
    double seconds;
    const char* want;
  };
  const Case cases[] = {
      {412, 1000, 4.12, "412 / 1000 archives, 100 a second, about 0:06 left"},
      {301, 1000, 0, "301 / 1000 archives"},
      {1000, 1000, 10, "1000 / 1000 archives, 100 a second"},
      {500, 0, 2, "500 archives, 250 a second"},
      {400, 100000, 4, "400 / 100000 archives, 100 a second, about 16:36 left"},
      // Counts past 2^32, as a walk of a large tree may reach.
      {5'000'000'000, 10'000'000'000, 100,
       "5000000000 / 10000000000 archives, 50000000 a second, about 1:40 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_text(c.done, c.total, "archives", c.seconds), c.want);
  }
}

// Drawn past the first few hundred items, at most every fifth of a second,
// across midnight too; cleared before any other output and at the end.
TEST(ProgressConsole, RedrawsInPlaceAndClearsBeforeOtherOutput) {
  RecordingConsole console(RecordingConsole::terminal());
  FakeClock clock(at(58));
  {
    ProgressConsole progress(console, clock, "archives", 1000, true);
    for (int i = 0; i < 300; ++i) progress.step();
    EXPECT_EQ(console.errors(), "");
    progress.step();  // 301, at once
    EXPECT_EQ(console.errors(), "\r301 / 1000 archives");
    progress.step();  // 302, too soon to redraw
    EXPECT_EQ(console.errors(), "\r301 / 1000 archives");
    clock.set(host::ClockReading{2026, 12, 25, 0, 0, 0, 20});  // 2.2 seconds in
    progress.step();
    EXPECT_EQ(console.errors(),
              "\r301 / 1000 archives\r303 / 1000 archives, 138 a second, about 0:05 left");
    const std::size_t drawn =
        std::string("303 / 1000 archives, 138 a second, about 0:05 left").size();
    progress.write_error("a.zip: left as it is\n");
    EXPECT_EQ(console.errors().substr(console.errors().size() - drawn - 2 - 21),
              "\r" + std::string(drawn, ' ') + "\ra.zip: left as it is\n");
    clock.set(host::ClockReading{2026, 12, 25, 0, 0, 1, 0});
    progress.step();  // drawn again after the message
    const std::size_t before = console.errors().size();
    progress.write("QUORVINE archives: ...\r\n");
    EXPECT_EQ(console.errors().substr(before).front(), '\r');
    EXPECT_EQ(console.written(), "QUORVINE archives: ...\r\n");
    clock.set(host::ClockReading{2026, 12, 25, 0, 0, 2, 0});
    progress.step();
  }
  // The end clears the line: nothing but spaces after the last CR but one.
  const std::string& errors = console.errors();
  ASSERT_EQ(errors.back(), '\r');
  const std::size_t cr = errors.rfind('\r', errors.size() - 2);
  EXPECT_EQ(errors.substr(cr + 1, errors.size() - cr - 2).find_first_not_of(' '),
            std::string::npos);
}

TEST(ProgressConsole, NothingWhereItIsNotWanted) {
  struct Case {
    const char* why;
    bool errors_terminal;
    bool shown;
    std::size_t total;
  };
  const Case cases[] = {
      {"standard error is not a terminal", false, true, 1000},
      {"--quiet", true, false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::ConsoleSetup setup = RecordingConsole::terminal();
    setup.errors_is_terminal = c.errors_terminal;
    RecordingConsole console(setup);
    FakeClock clock(at(0));
    {
      ProgressConsole progress(console, clock, "archives", c.total, c.shown);
      for (std::size_t i = 0; i < c.total; ++i) {
        clock.set(at(static_cast<int>(i / 100)));
        progress.step();
      }
      progress.finish();
    }
    EXPECT_EQ(console.errors(), "");
  }
}

}  // namespace
}  // namespace quorvine::report
