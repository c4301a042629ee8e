// The screen inside a real terminal: this test binary runs itself in a tmux
// pane, draws there through the POSIX console, and the pane is read back and
// compared with the screen model.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/console.h"
#include "report/banner.h"
#include "report/clock_stamps.h"
#include "report/cp437.h"
#include "report/status_screen.h"
#include "support/recording_console.h"
#include "support/tmux_session.h"

namespace quorvine::report {
namespace {

constexpr char kChildVariable[] = "QUORVINE_TERMINAL_CHILD";

// A run's screen and then some: a value ending at column 80, bytes that
// would be controls, the status row, and enough lines to scroll the text
// area, the last one running past the last column.
void draw_run(StatusScreen& screen) {
  screen.clear_screen();
  for (const std::string& line : banner_lines()) screen.show_text(line, true);
  screen.show_text("Reading QUORVINE.CFG file........", true);
  screen.show_text("Searching for FILE_ID.DIZ in ", false);
  screen.show_text("/srv/bbs/" + std::string(42, 'u'), true);
  screen.show_text("Killing any old File_id.diz in ", false);
  screen.show_text("/srv/\x1B[2J\x1B[1;1Hfiles\x07", true);
  screen.move_cursor(10, 1);
  screen.show_text("Total FILE_ID.DIZ Sig Lines:", false);
  screen.show_number(2, true);
  for (const char* entry : {"FILE_ID.DIZ.LONGER", "FILE_ID.DIZ"}) {
    screen.move_cursor(11, 1);
    screen.show_text("Reading Contents of ", false);
    screen.show_text(entry, true);
  }
  screen.move_cursor(12, 1);
  screen.show_text(" -> Scanning contents of FILE_ID.DIZ -=- Pass", false);
  screen.show_number(1, false);
  screen.show_text("     ", true);
  screen.move_cursor(12, 1);
  screen.show_text("\xFE", true);
  screen.move_cursor(12, 1);
  screen.show_text("\xB0", true);
  host::ClockReading at{1996, 3, 4, 9, 5, 7, 0};
  screen.show_text("QUORVINE finished on ", false);
  screen.show_text(clock_time(at), false);
  screen.show_text(" on ", false);
  screen.show_text(clock_date(at), true);
  screen.ring_bell();
  for (int i = 0; i < 14; ++i) screen.show_text("more " + std::to_string(i), true);
  screen.write_unfitted(std::string(100, '#'));
  screen.line_end();
  screen.show_text("end", false);
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The child's side: runs in the pane instead of the tests.
int run_child(std::string_view mode) {
  host::PosixConsole console;
  StatusScreen screen(console);
  if (mode == "run") {
    // Something on every row first, as a shell session leaves it.
    std::string junk;
    for (int r = 1; r <= console.size().rows; ++r) {
      junk += (r > 1 ? "\r\njunk " : "junk ") + std::to_string(r);
    }
    console.write(junk);
    draw_run(screen);
  } else if (mode == "key") {
    termios before{};
    ::tcgetattr(0, &before);
    screen.clear_screen();
    screen.show_text("Hit any key to return to system", true);
    screen.flush();
    console.wait_for_key();
    termios after{};
    ::tcgetattr(0, &after);
    screen.show_text(same_settings(before, after) ? "settings back" : "settings lost", true);
  } else if (mode == "flags") {
    screen.show_text(std::string("terminal ") + (console.output_is_terminal() ? "out" : "-") +
                         (console.input_is_terminal() ? " in" : " -") +
                         (console.utf8() ? " utf8" : " plain"),
                     true);
  }
  screen.finish();
  return 0;
}

[[maybe_unused]] const int kChildMode = [] {
  const char* mode = std::getenv(kChildVariable);
  if (mode != nullptr) std::_Exit(run_child(mode));
  return 0;
}();

std::string self_path() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

test::TmuxOptions child_options(std::string_view mode, std::string_view lang, int rows = 25,
                                int columns = 80) {
  test::TmuxOptions options;
  options.environment = {std::string(kChildVariable) + "=" + std::string(mode),
                         "LANG=" + std::string(lang), "TERM=tmux-256color", "PATH=/usr/bin:/bin"};
  options.rows = rows;
  options.columns = columns;
  return options;
}

std::string right_trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

#define SKIP_WITHOUT_TMUX() \
  if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

TEST(TmuxSession, RunsACommandAndReportsItsExit) {
  SKIP_WITHOUT_TMUX();
  test::TmuxSession printing({"printf", "one\\ntwo %s\\n", "it's"});
  EXPECT_EQ(printing.wait_for_exit(), 0);
  std::vector<std::string> lines = printing.screen();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two it's");
  EXPECT_EQ(printing.cursor().row, 3);

  test::TmuxSession failing({"sh", "-c", "exit 3"});
  EXPECT_EQ(failing.wait_for_exit(), 3);
}

TEST(RealTerminal, PaneShowsWhatTheModelHolds) {
  SKIP_WITHOUT_TMUX();
  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{25, 80}, Size{30, 100}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    test::RecordingConsole console(test::RecordingConsole::terminal(size.rows, size.columns));
    StatusScreen model(console);
    draw_run(model);

    test::TmuxSession pane({self_path()}, child_options("run", "C.UTF-8", size.rows, size.columns));
    ASSERT_EQ(pane.wait_for_exit(), 0);
    std::vector<std::string> shown = pane.screen();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(size.rows));
    for (int r = 1; r < size.rows; ++r) {
      std::string want;
      for (char c : right_trimmed(model.row(r))) want += cp437_utf8(static_cast<unsigned char>(c));
      EXPECT_EQ(shown[static_cast<std::size_t>(r - 1)], want) << "row " << r;
    }
    EXPECT_EQ(shown.back(), "junk " + std::to_string(size.rows)) << "the last row was touched";
    // The run's output ends on the last text row; the shell would go on there.
    test::TmuxCursor cursor = pane.cursor();
    EXPECT_EQ(cursor.row, model.cursor_row());
    EXPECT_EQ(cursor.column, model.cursor_column());
  }
}

TEST(RealTerminal, PlainLocaleShowsStandInsForControls) {
  SKIP_WITHOUT_TMUX();
  test::TmuxSession pane({self_path()}, child_options("run", "C"));
  ASSERT_EQ(pane.wait_for_exit(), 0);
  std::vector<std::string> shown = pane.screen();
  ASSERT_GE(shown.size(), 25u);
  // The text area has scrolled by six rows. The value's control bytes show
  // as stand-ins and did nothing: the row above was not cleared, the cursor
  // not moved, and the rest of the screen follows on.
  EXPECT_EQ(shown[0], "Searching for FILE_ID.DIZ in /srv/bbs/" + std::string(42, 'u'));
  EXPECT_EQ(shown[1], "Killing any old File_id.diz in /srv/?[2J?[1;1Hfiles?");
  EXPECT_EQ(shown[6], "QUORVINE finished on 09:05:07 on 03-04-1996");
  EXPECT_EQ(shown[23], "end");
  EXPECT_EQ(shown[24], "junk 25");
}

TEST(RealTerminal, ConsoleSeesTheTerminalAndItsLocale) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* lang;
    const char* want;
  } cases[] = {{"C.UTF-8", "terminal out in utf8"}, {"C", "terminal out in plain"}};
  for (const Case& c : cases) {
    test::TmuxSession pane({self_path()}, child_options("flags", c.lang));
    ASSERT_EQ(pane.wait_for_exit(), 0);
    EXPECT_EQ(pane.screen()[0], c.want);
  }
}

TEST(RealTerminal, KeyWaitTakesOneKeyWithoutEchoAndPutsTheSettingsBack) {
  SKIP_WITHOUT_TMUX();
  test::TmuxSession pane({self_path()}, child_options("key", "C.UTF-8"));
  ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
  // Keys typed before the wait begins are discarded: type until one counts.
  std::optional<int> status;
  for (int tries = 0; tries < 20 && !status; ++tries) {
    pane.send_keys("x");
    status = pane.wait_for_exit(500);
  }
  ASSERT_EQ(status, 0);
  std::vector<std::string> shown = pane.screen();
  EXPECT_EQ(shown[1], "settings back");
  for (const std::string& line : shown) EXPECT_EQ(line.find('x'), std::string::npos) << line;
}

}  // namespace
}  // namespace quorvine::report
