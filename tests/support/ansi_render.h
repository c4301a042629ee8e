// A small ANSI terminal for the tests: it draws a FILE_ID.ANS onto a grid of
// cells the way a BBS caller's terminal would, so that what the row cutter
// leaves can be held to the screen the file drew before. Written apart from
// the cutter's own reading of rows: the two must agree, not share code.
// No GoogleTest in here.
#ifndef QUORVINE_SUPPORT_ANSI_RENDER_H_
#define QUORVINE_SUPPORT_ANSI_RENDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::ansi_test {

struct Cell {
  char glyph = ' ';
  // -1: the default colour; 0 to 255: a palette index; 0x1000000 | RGB.
  std::int32_t fg = -1;
  std::int32_t bg = -1;
  std::uint16_t flags = 0;  // bit n for SGR n, 1 to 9
  bool operator==(const Cell&) const = default;
};

// The rows the terminal shows, each without its trailing default cells, and
// no trailing empty rows. The terminal is `width` columns wide and wraps at
// once; CR, LF, BS, TAB, SGR, cursor moves (A B C D H f), save and restore
// (s u), ESC[2J (cleared to default cells) and ESC[K (cleared in the
// current colours) are drawn; other sequences are skipped.
using Grid = std::vector<std::vector<Cell>>;
Grid render_ansi(std::string_view data, int width = 80);

// A cell's colour in this terminal's terms from an SGR colour's kind
// (0 default, 1 palette index, 2 RGB) and value.
inline std::int32_t colour_of(int kind, std::uint32_t value) {
  return kind == 0   ? -1
         : kind == 1 ? static_cast<std::int32_t>(value)
                     : static_cast<std::int32_t>(0x1000000 | value);
}

// The glyphs of each row, as a hand-drawn picture would show them.
std::vector<std::string> glyph_rows(const Grid& grid);
// The colours of each row, one letter per cell: '.' for the default colours;
// on the default background the foreground as k r g y b m c w (upper case
// when bright or bold); on another background the background's digit 0-7.
std::vector<std::string> colour_rows(const Grid& grid);

}  // namespace quorvine::ansi_test

#endif  // QUORVINE_SUPPORT_ANSI_RENDER_H_
