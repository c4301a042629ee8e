#include "report/ansi_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvine::report {
namespace {

using std::string_literals::operator""s;

// A SAUCE record for character art of `width` columns, with `flags`.
std::string sauce(unsigned width, unsigned char flags = 0, unsigned char comments = 0) {
  std::string record = "SAUCE00" + std::string(121, ' ');
  record[94] = 1;  // character
  record[95] = 1;  // ANSi
  record[96] = static_cast<char>(width & 0xff);
  record[97] = static_cast<char>(width >> 8);
  record[104] = static_cast<char>(comments);
  record[105] = static_cast<char>(flags);
  return record;
}

// The screen's glyphs, a row a string; a marked cell as '#'.
std::vector<std::string> glyphs(const AnsiScreen& screen) {
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < screen.rows(); ++row) {
    std::string line;
    for (std::size_t column = 0; column < screen.width; ++column) {
      const Cell& cell = screen.at(row, column);
      line += cell.marked ? '#' : static_cast<char>(cell.glyph);
    }
    rows.push_back(line);
  }
  return rows;
}

TEST(AnsiScreen, DrawsTheBytesAsAScreenOfItsWidth) {
  struct Case {
    std::string bytes;
    std::vector<MarkSpan> marks;
    std::vector<std::string> want;
  } cases[] = {
      {"ab\r\ncd\nef\n\rg" + sauce(4), {}, {"ab  ", "cd  ", "ef  ", "g   "}},
      // A full row moves on at once: the line end after it ends an empty row.
      {"abcdef\r\nX\x1a" + sauce(4), {}, {"abcd", "ef  ", "X   "}},
      {"abcd\r\nX" + sauce(4), {}, {"abcd", "    ", "X   "}},
      // Cursor forward stops at the last column; back, TAB, BS, CR.
      {"A\x1b[2CB\x1b[9CC" + sauce(6), {}, {"A  B C"}},
      {"\tA\bB" + sauce(10), {}, {"        B "}},
      {"abc\rX" + sauce(4), {}, {"Xbc "}},
      // Positions, saved and restored cursor, erasures.
      {"\x1b[2;3HA\x1b[sB\x1b[1;1HC\x1b[uD\x1b[AE" + sauce(5), {}, {"C   E", "  AD "}},
      {"abcd\x1b[1;2H\x1b[K" + sauce(4), {}, {"a   "}},
      {"abcd\x1b[2JX" + sauce(4), {}, {"X   "}},
      // Control bytes other than those are glyphs; unknown sequences and a lone ESC show nothing.
      {"\x01\x1b[5n\x1b(B\x1a" + sauce(3), {}, {"\x01(B"}},
      // Marks: the cells drawn by marked bytes.
      {"ab\r\ncd" + sauce(3), {{1, 2}, {4, 5}}, {"a# ", "#d "}},
      // Without SAUCE: 80 columns, the art ends at byte 26.
      {"x\x1ay", {}, {"x" + std::string(79, ' ')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyphs(draw_ansi(c.bytes, c.marks)), c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(AnsiScreen, SgrSetsTheColoursIceColoursTheBrightBackgrounds) {
  struct Case {
    std::string sequence;
    unsigned char flags;
    int fg, bg;
  } cases[] = {
      {"", 0, 7, 0},
      {"\x1b[31m", 0, 1, 0},
      {"\x1b[1;31;44m", 0, 9, 4},
      {"\x1b[1;31m\x1b[0;32m", 0, 2, 0},
      {"\x1b[1;31m\x1b[m", 0, 7, 0},
      {"\x1b[5;41m", 0, 7, 1},  // blink is only blink
      {"\x1b[5;41m", 1, 7, 9},  // iCE colours: the bright background
      {"\x1b[7;32;44m", 0, 4, 2},
      {"\x1b[95;102m", 0, 13, 10},
      {"\x1b[1;33m\x1b[22m", 0, 3, 0},
  };
  for (const Case& c : cases) {
    const AnsiScreen screen = draw_ansi(c.sequence + "X" + sauce(2, c.flags));
    ASSERT_EQ(screen.rows(), 1u) << testing::PrintToString(c.sequence);
    EXPECT_EQ(screen.at(0, 0).fg, c.fg) << testing::PrintToString(c.sequence);
    EXPECT_EQ(screen.at(0, 0).bg, c.bg) << testing::PrintToString(c.sequence);
  }
}

TEST(AnsiScreen, SauceGivesTheArtTheWidthAndTheColours) {
  const std::string comment = "COMNT" + std::string(64, 'c');
  struct Case {
    std::string bytes;
    SauceFacts want;
  } cases[] = {
      {"art", {false, 3, 80, false}},
      {"art\x1a" + sauce(132, 1), {true, 3, 132, true}},
      {"art" + comment + sauce(0, 0, 1), {true, 3, 80, false}},
      {"art" + sauce(60000), {true, 3, kMaxWidth, false}},
      {"SAUCE00", {false, 7, 80, false}},
  };
  for (const Case& c : cases) {
    const SauceFacts got = read_sauce(c.bytes);
    EXPECT_EQ(got.present, c.want.present) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.data_size, c.want.data_size) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.width, c.want.width) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.ice_colours, c.want.ice_colours) << testing::PrintToString(c.bytes);
  }
}

TEST(AnsiScreen, AFarCursorDrawsNoBoundlessScreen) {
  const AnsiScreen screen = draw_ansi("\x1b[9999;9999HA\x1b[9999BB\x1b[1;1HC"s);
  EXPECT_LE(screen.rows(), kMaxRows);
  EXPECT_EQ(screen.at(0, 0).glyph, 'C');
}

}  // namespace
}  // namespace quorvine::report
