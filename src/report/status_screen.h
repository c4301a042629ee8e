// The run's text screen: a model of the rows and the cursor, and the one
// place that decides where each message lands.
//
// The screen has the size the console reports (80 by 25 when it reports
// nothing); every row but the last forms the text area, which is all that is
// ever written, cleared or scrolled. Text is written at the cursor:
//  - fitting: a non-empty piece longer than what is left of the cursor's row
//    starts on the next row, unless the cursor is already at column 1;
//  - a byte to be written beyond the last column first makes a line end;
//  - a line end goes to column 1 of the next row, or on the last text row
//    scrolls the text area up by one. It writes nothing: the rest of the row
//    keeps what it showed.
// Writing at a fixed place replaces only the columns the text covers.
//
// How it reaches the user is chosen once, at construction:
//  - standard output is a terminal: the model is drawn there (see
//    terminal_writer.h);
//  - otherwise every message goes out as its raw bytes, each line end as
//    CR LF, with no control sequence at all. The fitting rule then counts
//    the bytes written since the last line end against 80 columns, and no
//    line end is made beyond column 80; clearing and placing only change the
//    model. Text does not enter the model in this mode.
// Output is collected by the console and written out by flush() and finish().
#ifndef QUORVINE_REPORT_STATUS_SCREEN_H_
#define QUORVINE_REPORT_STATUS_SCREEN_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "report/terminal_writer.h"

namespace quorvine::report {

// Rows of a terminal a screen keeps to: `rows` rows from `first_row` on.
struct ScreenWindow {
  int first_row = 1;
  int rows = 1;
};

class StatusScreen {
 public:
  // The console must outlive the screen.
  explicit StatusScreen(host::Console& console);
  // A screen whose text area is `window` of the terminal's text rows: its
  // row 1 is the terminal's row window.first_row, and only the window is
  // written, cleared or scrolled. Redirected, it is a screen of window.rows
  // rows.
  StatusScreen(host::Console& console, ScreenWindow window);

  // Blanks the text area from row `from` on (every row by default); the
  // cursor goes to row `from`, column 1.
  void clear_screen(int from = 1);
  // Rows and columns from 1; a place off the text area is taken to its
  // nearest edge.
  void move_cursor(int row, int column);
  // Writes `text` at the cursor under the fitting rule, then a line end if
  // `line_end` asks for it.
  void show_text(std::string_view text, bool line_end);
  // The same for the number form of `value` (see number_form.h).
  void show_number(float value, bool line_end);
  void line_end();
  // Puts the terminal's cursor where the model's stands (what is written
  // next elsewhere, on standard error, lands there); redirected, nothing.
  void place_cursor();
  // Writes bytes at the cursor one at a time, without the fitting rule (the
  // failure report is written this way).
  void write_unfitted(std::string_view bytes);
  // Byte 7 straight to standard output; the cursor does not move.
  void ring_bell();
  // Writes out what is collected: before the run waits, hands over, or ends.
  void flush();
  // End of the run, normal or failed: the terminal scrolls as a whole again,
  // its cursor stays where the output ended, nothing is cleared; then flush.
  void finish();

  bool terminal() const { return writer_.has_value(); }
  int text_rows() const { return text_rows_; }
  int columns() const { return columns_; }
  // Row `row` (1 to text_rows) of the text area: exactly columns() bytes,
  // spaces where nothing was written.
  std::string row(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  void fit(std::size_t length);
  void write_bytes(std::string_view bytes);

  host::Console& console_;
  int text_rows_;
  int columns_;
  std::vector<std::string> rows_;
  int row_ = 1;
  int column_ = 1;
  // Redirected output: bytes written since the last line end.
  std::size_t output_used_ = 0;
  std::optional<TerminalWriter> writer_;
};

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_STATUS_SCREEN_H_
