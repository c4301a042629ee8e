#include "report/status_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "report/banner.h"
#include "support/recording_console.h"

namespace quorvine::report {
namespace {

using test::RecordingConsole;

constexpr char kSearching[] = "Searching for FILE_ID.DIZ in ";  // 29 bytes
constexpr char kKilling[] = "Killing any old File_id.diz in ";
constexpr char kPassLabel[] = " -> Scanning contents of FILE_ID.DIZ -=- Pass";

// `text` padded with spaces to a whole row.
std::string padded(std::string text, std::size_t columns = 80) {
  text.resize(columns, ' ');
  return text;
}

std::string blank(std::size_t columns = 80) { return std::string(columns, ' '); }

class ScreenTest : public ::testing::Test {
 protected:
  RecordingConsole console{RecordingConsole::terminal()};
  StatusScreen screen{console};

  // Rows `from` to `to` as one list, for whole-screen comparisons.
  std::vector<std::string> rows(int from, int to) const {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r) out.push_back(screen.row(r));
    return out;
  }
};

TEST_F(ScreenTest, TextAreaIsEveryRowButTheLast) {
  EXPECT_TRUE(screen.terminal());
  EXPECT_EQ(screen.text_rows(), 24);
  EXPECT_EQ(screen.columns(), 80);

  RecordingConsole wide(RecordingConsole::terminal(40, 132));
  StatusScreen big(wide);
  EXPECT_EQ(big.text_rows(), 39);
  EXPECT_EQ(big.row(1).size(), 132u);
}

// The value after "Searching for FILE_ID.DIZ in " at row 7; the next
// message follows it.
TEST_F(ScreenTest, FittingRuleTable) {
  struct Case {
    std::size_t value_length;
    std::vector<std::string> want_rows;  // rows 7 onwards
    int next_row;                        // where the cursor stands at the end
  };
  const std::string x51(51, 'x'), x52(52, 'x'), x80(80, 'x'), x130(130, 'x');
  const std::string killing = padded(std::string(kKilling) + "T");
  const Case cases[] = {
      // Fits exactly and ends at column 80: the next message takes the very next row.
      {51, {kSearching + x51, killing}, 9},
      // One more byte: the value starts on its own row.
      {52, {padded(kSearching), padded(x52), killing}, 10},
      // An empty value always fits.
      {0, {padded(kSearching), killing}, 9},
      // A whole row on its own row, then no second line end.
      {80, {padded(kSearching), x80, killing}, 10},
      // Longer than a row: starts on its own row and runs on.
      {130, {padded(kSearching), x130.substr(0, 80), padded(x130.substr(80)), killing}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value of " + std::to_string(c.value_length) + " bytes");
    screen.clear_screen();
    screen.move_cursor(7, 1);
    screen.show_text(kSearching, false);
    screen.show_text(std::string(c.value_length, 'x'), true);
    screen.show_text(kKilling, false);
    screen.show_text("T", true);
    EXPECT_EQ(rows(7, 6 + static_cast<int>(c.want_rows.size())), c.want_rows);
    EXPECT_EQ(screen.cursor_row(), c.next_row);
    EXPECT_EQ(screen.cursor_column(), 1);
  }
}

TEST_F(ScreenTest, LineEndOnTheLastTextRowScrollsTheTextArea) {
  screen.clear_screen();
  for (int i = 1; i <= 30; ++i) screen.show_text("line " + std::to_string(i), true);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(screen.row(r), padded("line " + std::to_string(r + 7)));
  EXPECT_EQ(screen.row(24), blank());
  EXPECT_EQ(screen.cursor_row(), 24);

  // A byte beyond column 80 of the last row scrolls too.
  screen.write_unfitted(std::string(80, 'a') + "bc");
  EXPECT_EQ(screen.row(22), padded("line 30"));
  EXPECT_EQ(screen.row(23), std::string(80, 'a'));
  EXPECT_EQ(screen.row(24), padded("bc"));
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST_F(ScreenTest, LineEndLeavesTheRestOfTheRowAndScrollingUsesTheReportedHeight) {
  RecordingConsole small_console(RecordingConsole::terminal(6, 20));
  StatusScreen small(small_console);
  small.show_text("abcdefghij", false);
  small.move_cursor(1, 1);
  small.show_text("XY", true);
  EXPECT_EQ(small.row(1), padded("XYcdefghij", 20));
  for (int i = 0; i < 5; ++i) small.show_text(std::to_string(i), true);
  // Five text rows: the first two lines have scrolled away.
  EXPECT_EQ(small.row(1), padded("1", 20));
  EXPECT_EQ(small.row(4), padded("4", 20));
  EXPECT_EQ(small.row(5), blank(20));
}

TEST_F(ScreenTest, ShorterSecondEntryLeavesTheEndOfTheFirstOnRow11) {
  for (const char* entry : {"FILE_ID.DIZ.LONGER", "FILE_ID.DIZ"}) {
    screen.move_cursor(11, 1);
    screen.show_text("Reading Contents of ", false);
    screen.show_text(entry, true);
  }
  EXPECT_EQ(screen.row(11), padded("Reading Contents of FILE_ID.DIZ.LONGER"));
  EXPECT_EQ(screen.row(12), blank());
}

TEST_F(ScreenTest, StatusRowPassLineMarksAndClosingMessage) {
  screen.move_cursor(12, 1);
  screen.show_text(kPassLabel, false);
  screen.show_number(1, false);
  screen.show_text("     ", true);
  const std::string pass_line = std::string(kPassLabel) + " 1      ";
  EXPECT_EQ(screen.row(12), padded(pass_line));

  for (const char* mark : {"\xFE", "\xB0"}) {
    screen.move_cursor(12, 1);
    screen.show_text(mark, true);
    EXPECT_EQ(screen.row(12), padded(mark + pass_line.substr(1)));
    EXPECT_EQ(screen.row(13), blank());
  }

  screen.move_cursor(12, 1);
  screen.show_text(std::string(78, ' '), true);
  screen.move_cursor(12, 1);
  screen.show_text("--> Writting New FILE_ID.DIZ File Now....", true);
  EXPECT_EQ(screen.row(12), padded("--> Writting New FILE_ID.DIZ File Now...."));
  EXPECT_EQ(screen.cursor_row(), 13);
}

TEST_F(ScreenTest, NumberFormOnTheTotalRow) {
  screen.move_cursor(10, 1);
  screen.show_text("Total FILE_ID.DIZ Sig Lines:", false);
  screen.show_number(0, true);
  EXPECT_EQ(screen.row(10), padded("Total FILE_ID.DIZ Sig Lines: 0 "));
  EXPECT_EQ(screen.cursor_row(), 11);
}

TEST_F(ScreenTest, ClearingAndPlacing) {
  screen.show_text("old text", true);
  screen.move_cursor(30, 99);  // off the text area: its nearest corner
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 80);
  screen.move_cursor(0, -5);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.move_cursor(5, 7);
  screen.clear_screen();
  EXPECT_EQ(screen.row(1), blank());
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(ScreenTest, BellLeavesTheCursorAndOutputWaitsForFlush) {
  screen.show_text("abc", false);
  screen.ring_bell();
  EXPECT_EQ(screen.cursor_column(), 4);
  EXPECT_EQ(console.written().back(), '\a');
  EXPECT_EQ(console.flushed(), "");
  screen.flush();
  EXPECT_EQ(console.flushed(), console.written());
}

// ---- Redirected output ----

class RedirectedTest : public ::testing::Test {
 protected:
  RecordingConsole console{RecordingConsole::redirected()};
  StatusScreen screen{console};
};

TEST_F(RedirectedTest, RunMessagesGoOutAsRawBytesWithCrLf) {
  screen.clear_screen();
  for (const std::string& line : banner_lines()) screen.show_text(line, true);
  screen.show_text(kSearching, false);
  screen.show_text(std::string(51, 'x'), true);
  screen.show_text(kKilling, false);
  screen.show_text("D:\\\x1B[2J\x01\x7F\xFF", true);  // shown as given
  screen.move_cursor(10, 1);
  screen.show_text("Total FILE_ID.DIZ Sig Lines:", false);
  screen.show_number(3, true);
  screen.move_cursor(12, 1);
  screen.show_text("\xFE", true);
  screen.ring_bell();
  screen.finish();

  std::string want;
  for (const std::string& line : banner_lines()) want += line + "\r\n";
  want += kSearching + std::string(51, 'x') + "\r\n";
  want += std::string(kKilling) + "D:\\\x1B[2J\x01\x7F\xFF\r\n";
  want += "Total FILE_ID.DIZ Sig Lines: 3 \r\n";
  want += "\xFE\r\n\a";
  EXPECT_EQ(console.written(), want);
  EXPECT_EQ(console.flushed(), want);
  EXPECT_FALSE(screen.terminal());
}

TEST_F(RedirectedTest, FittingCountsBytesSinceTheLastLineEnd) {
  screen.show_text(kSearching, false);
  screen.show_text(std::string(52, 'y'), false);  // does not fit: a line end first
  screen.move_cursor(1, 1);                       // places nothing in the output
  screen.show_text("z", false);                   // column 54: still fits
  screen.write_unfitted(std::string(40, 'w'));    // no line end past column 80
  screen.show_text("v", true);                    // 93 used: on its own line
  EXPECT_EQ(console.written(), kSearching + std::string("\r\n") + std::string(52, 'y') + "z" +
                                   std::string(40, 'w') + "\r\nv\r\n");
}

// ---- The terminal stream ----

// Splits the terminal stream into the writer's control sequences and what
// is shown; fails the test on any other control byte.
struct Stream {
  std::vector<std::string> sequences;
  std::string shown;  // with CR, LF and BEL kept
};

Stream split(const std::string& bytes) {
  Stream s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      EXPECT_EQ(bytes.substr(i + 1, 1), "[") << "at " << i;
      std::size_t end = bytes.find_first_not_of("0123456789;", i + 2);
      EXPECT_NE(end, std::string::npos);
      if (end == std::string::npos) break;
      std::string sequence = bytes.substr(i, end - i + 1);
      EXPECT_NE(std::string("HJKr").find(bytes[end]), std::string::npos) << "sequence " << sequence;
      s.sequences.push_back(sequence);
      i = end;
    } else {
      EXPECT_FALSE((c < 32 && c != '\r' && c != '\n' && c != '\a') || c == 127)
          << "raw control byte " << int(c) << " at " << i;
      s.shown += bytes[i];
    }
  }
  return s;
}

std::string all_bytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(TerminalStream, MessageBytesAreShownAsGlyphsNeverAsControls) {
  RecordingConsole console(RecordingConsole::terminal());
  StatusScreen screen(console);
  screen.clear_screen();
  screen.show_text("A\x1B[2J\x07\x01\x7F\x80\xDB", true);
  screen.write_unfitted(all_bytes());
  Stream s = split(console.written());
  EXPECT_NE(s.shown.find("A\u2190[2J\u2022\u263A\u2302\u00C7\u2588\r\n"), std::string::npos)
      << s.shown;
  EXPECT_EQ(s.shown.find('\a'), std::string::npos);
  // The model keeps the bytes themselves.
  EXPECT_EQ(screen.row(1), padded("A\x1B[2J\x07\x01\x7F\x80\xDB"));
}

TEST(TerminalStream, WithoutUtf8ControlsBecomeAStandInAndTheRestStaysRaw) {
  RecordingConsole console(RecordingConsole::terminal(25, 80, false));
  StatusScreen screen(console);
  screen.clear_screen();
  screen.show_text(std::string("A\x1B[2J\x07\x01\x7F\x9B\xB0\xDB\xFE") + '\0' + "Z", true);
  Stream s = split(console.written());
  EXPECT_EQ(s.shown, "A?[2J????\xB0\xDB\xFE Z\r\n");
}

TEST(TerminalStream, ScrollingRegionCoversTheTextAreaAndIsResetAtTheEnd) {
  RecordingConsole console(RecordingConsole::terminal(30, 100));
  StatusScreen screen(console);
  screen.clear_screen();
  for (int i = 0; i < 40; ++i) screen.show_text(std::string(150, 'q'), true);
  screen.move_cursor(12, 1);
  screen.show_text("done", true);
  screen.finish();
  Stream s = split(console.written());
  ASSERT_GE(s.sequences.size(), 3u);
  EXPECT_EQ(s.sequences.front(), "\x1B[1;29r");
  // The end: the region is reset, then the cursor is put back where the
  // output ended (row 13), since the reset moved it.
  EXPECT_EQ(s.sequences[s.sequences.size() - 2], "\x1B[r");
  EXPECT_EQ(s.sequences.back(), "\x1B[13;1H");
  for (const std::string& seq : s.sequences) {
    EXPECT_NE(seq.rfind("\x1B[30;", 0), 0u) << "the last row is addressed";
  }
  EXPECT_EQ(console.flushed(), console.written());
}

}  // namespace
}  // namespace quorvine::report
