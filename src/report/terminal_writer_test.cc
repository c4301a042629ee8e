#include "report/terminal_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/recording_console.h"

namespace quorvine::report {
namespace {

using test::RecordingConsole;

// While the scrolling region is set the console holds the bytes that reset
// it: handed over before the region is sent, withdrawn only after the reset
// has been written.
TEST(TerminalWriter, HandsTheConsoleTheUndoOfItsScrollingRegion) {
  struct Case {
    int text_rows;
    const char* region;
    const char* undo;
  } cases[] = {
      {24, "\x1B[1;24r", "\x1B[r\x1B[?25h\x1B[25;1H"},
      {49, "\x1B[1;49r", "\x1B[r\x1B[?25h\x1B[50;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_rows);
    RecordingConsole console(RecordingConsole::terminal(c.text_rows + 1));
    TerminalWriter writer(console, true, c.text_rows, 80);
    EXPECT_TRUE(console.undo_changes().empty()) << "nothing set yet";

    writer.put(2, 3, "text");
    ASSERT_EQ(console.undo_changes().size(), 1u);
    EXPECT_EQ(console.undo_changes()[0].written, 0u) << "armed before the region is sent";
    EXPECT_EQ(console.undo_changes()[0].bytes, c.undo);
    EXPECT_TRUE(console.written().starts_with(c.region)) << console.written();

    writer.line_end(2);
    writer.clear_text_area();
    writer.put(c.text_rows, 1, "bottom");
    writer.line_end(c.text_rows);
    EXPECT_EQ(console.undo_changes().size(), 1u) << "the undo changes only with the region";

    writer.finish(5, 7);
    ASSERT_EQ(console.undo_changes().size(), 2u);
    EXPECT_TRUE(console.written().ends_with("\x1B[r\x1B[5;7H")) << console.written();
    EXPECT_EQ(console.undo_changes()[1].written, console.written().size())
        << "withdrawn after the reset is written";
    EXPECT_EQ(console.undo_changes()[1].bytes, "");

    // A writer used again after its finish sets the region, and the undo, again.
    writer.put(1, 1, "again");
    ASSERT_EQ(console.undo_changes().size(), 3u);
    EXPECT_EQ(console.undo_changes()[2].bytes, c.undo);
  }
}

// A window of the terminal's rows: its region, its places and its clearing
// are the window's, and the undo still frees the whole terminal.
TEST(TerminalWriter, AWindowKeepsToItsRows) {
  RecordingConsole console(RecordingConsole::terminal(25));
  TerminalWriter writer(console, true, 3, 80, 11);
  writer.clear_text_area(2);
  EXPECT_EQ(console.written(), "\x1B[11;13r\x1B[12;1H\x1B[2K\x1B[13;1H\x1B[2K\x1B[12;1H");
  ASSERT_EQ(console.undo_changes().size(), 1u);
  EXPECT_EQ(console.undo_changes()[0].bytes, "\x1B[r\x1B[?25h\x1B[25;1H");
  writer.put(3, 5, "x");
  writer.line_end(3);
  writer.finish(3, 1);
  EXPECT_TRUE(console.written().ends_with("\x1B[13;5Hx\r\n\x1B[r\x1B[13;1H"))
      << testing::PrintToString(console.written());
}

TEST(TerminalWriter, FinishBeforeAnyOutputHandsNothing) {
  RecordingConsole console(RecordingConsole::terminal());
  TerminalWriter writer(console, true, 24, 80);
  writer.finish(1, 1);
  EXPECT_TRUE(console.undo_changes().empty());
  EXPECT_EQ(console.written(), "");
}

}  // namespace
}  // namespace quorvine::report
