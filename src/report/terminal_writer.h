// Renders the screen model on a VT100/ANSI terminal. Every control sequence
// the program sends lives in this file: cursor placing, erasing, and a
// scrolling region over the text area so that the terminal's last row is
// never written or scrolled. While that region is set, the console keeps
// the bytes that reset it (see Console::set_terminal_undo), so a run that a
// signal ends leaves a terminal that scrolls as a whole.
//
// Message bytes are sent as their code page 437 glyphs: as UTF-8 when the
// terminal's locale uses it, otherwise as the raw byte, with every byte a
// terminal could take as a control (below 32, 127, and 128 to 159) replaced
// by a printable one. So no message, whatever bytes it holds, can send a
// control sequence of its own.
#ifndef QUORVINE_REPORT_TERMINAL_WRITER_H_
#define QUORVINE_REPORT_TERMINAL_WRITER_H_

#include <string>
#include <string_view>

#include "host/console.h"

namespace quorvine::report {

class TerminalWriter {
 public:
  // `text_rows` rows of `columns` columns each, above the terminal's last
  // row. Nothing is sent before the first call below. With `first_row`, the
  // rows are a window of the terminal's, from that row on: row 1 below is
  // the terminal's row first_row, and the scrolling region is the window's.
  TerminalWriter(host::Console& console, bool utf8, int text_rows, int columns, int first_row = 1);

  // Blanks rows `from` to text_rows and puts the cursor at row `from`,
  // column 1.
  void clear_text_area(int from = 1);

  // Shows `bytes` at `row`, `column` onwards; the caller keeps them on the
  // row (column + size - 1 <= columns).
  void put(int row, int column, std::string_view bytes);

  // The model's line end from `row`: to column 1 of the next row, or, on the
  // last text row, the text area scrolls up by one.
  void line_end(int row);

  // The end of the run: the whole screen scrolls again and the cursor stands
  // at `row`, `column`, so that what follows (the shell's prompt) comes next.
  void finish(int row, int column);

 private:
  // What the terminal is sent for one message byte.
  std::string_view glyph(unsigned char byte) const;
  void begin();
  void place(int row, int column);

  host::Console& console_;
  bool utf8_;
  int text_rows_;
  int columns_;
  // The terminal's rows above the window.
  int above_;
  bool region_set_ = false;
  // Where the terminal's cursor is known to stand, in the window's rows; row 0 when unknown (right
  // after a write into the last column the terminal holds a pending wrap).
  int row_ = 0;
  int column_ = 0;
  std::string out_;
};

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_TERMINAL_WRITER_H_
