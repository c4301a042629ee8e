// An ANSI description drawn into a screen of cells, for showing it as a
// board's caller sees it: CP437 glyphs with the sixteen colours, at the
// width its SAUCE record gives. A display renderer: it draws what it can of
// any bytes and never fails. Pure.
#ifndef QUORVINE_REPORT_ANSI_SCREEN_H_
#define QUORVINE_REPORT_ANSI_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvine::report {

// Bytes [begin, end) of a file.
struct MarkSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// What a SAUCE record (the last 128 bytes, starting "SAUCE00") says about
// the art before it.
struct SauceFacts {
  bool present = false;
  // The art's bytes: those before the first byte 26, or before the comment
  // block and the record when there is no byte 26.
  std::size_t data_size = 0;
  // The screen's width: TInfo1 of a character file, when not 0 (at most
  // kMaxWidth); else 80.
  unsigned width = 80;
  // iCE colours (TFlags bit 0): blink gives a bright background instead.
  bool ice_colours = false;
};

SauceFacts read_sauce(std::string_view bytes);

// One cell: its CP437 byte and colours (0 to 15 in ANSI order: black, red,
// green, yellow, blue, magenta, cyan, white, then the bright ones).
struct Cell {
  unsigned char glyph = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool marked = false;  // drawn by a byte inside a mark
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct AnsiScreen {
  unsigned width = 80;
  std::vector<Cell> cells;  // row by row, `width` each
  std::size_t rows() const { return width == 0 ? 0 : cells.size() / width; }
  const Cell& at(std::size_t row, std::size_t column) const { return cells[row * width + column]; }
};

inline constexpr unsigned kMaxWidth = 400;
inline constexpr std::size_t kMaxRows = 2000;

// Draws `bytes` (a whole FILE_ID.ANS: its SAUCE record read for the width
// and the colours, the bytes after the art left out). Printable bytes and
// the control bytes other than those below are CP437 glyphs; a printable
// past the last column starts the next row at once; CR goes to the row's
// start; LF (CR LF, LF CR) ends the row; TAB goes to the next multiple of 8;
// BS steps back. ESC [ sequences: SGR (m) sets the colours (bold, blink,
// reverse video, 30-37, 40-47, 90-97, 100-107, resets), the cursor moves
// (A B C D H f s u) and the erasures (J, K) act as on a terminal; any other
// is passed over. A cell drawn by a byte inside one of `marks` (increasing)
// is marked. Rows past kMaxRows are not drawn.
AnsiScreen draw_ansi(std::string_view bytes, std::span<const MarkSpan> marks = {});

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_ANSI_SCREEN_H_
