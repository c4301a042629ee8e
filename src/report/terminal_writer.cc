#include "report/terminal_writer.h"

#include "report/cp437.h"

namespace quorvine::report {
namespace {

constexpr std::string_view kCsi = "\x1B[";
void append_number(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

TerminalWriter::TerminalWriter(host::Console& console, bool utf8, int text_rows, int columns,
                               int first_row)
    : console_(console),
      utf8_(utf8),
      text_rows_(text_rows),
      columns_(columns),
      above_(first_row - 1) {}

std::string_view TerminalWriter::glyph(unsigned char byte) const {
  return terminal_glyph(byte, utf8_);
}

void TerminalWriter::begin() {
  if (region_set_) return;
  // Should a signal end the run from now on, the whole screen scrolls again,
  // the cursor shows, and it stands at the start of the terminal's last row
  // (below a window: the console's), which the run never writes: the shell's prompt lands below
  // everything shown.
  std::string undo(kCsi);
  undo += 'r';
  undo += kCsi;
  undo += "?25h";
  undo += kCsi;
  append_number(undo, above_ == 0 ? text_rows_ + 1 : console_.size().rows);
  undo += ";1H";
  console_.set_terminal_undo(undo);
  // Scrolling region: the text rows. Setting it homes the cursor to the
  // terminal's row 1.
  out_ += kCsi;
  append_number(out_, above_ + 1);
  out_ += ';';
  append_number(out_, above_ + text_rows_);
  out_ += 'r';
  region_set_ = true;
  row_ = above_ == 0 ? 1 : 0;
  column_ = 1;
}

void TerminalWriter::place(int row, int column) {
  if (row_ == row && column_ == column) return;
  out_ += kCsi;
  append_number(out_, above_ + row);
  out_ += ';';
  append_number(out_, column);
  out_ += 'H';
  row_ = row;
  column_ = column;
}

void TerminalWriter::clear_text_area(int from) {
  out_.clear();
  begin();
  if (above_ != 0 || from != 1) {
    // Row by row: what the terminal shows outside the rows stays.
    for (int row = from; row <= text_rows_; ++row) {
      place(row, 1);
      out_ += kCsi;
      out_ += "2K";
    }
    place(from, 1);
    console_.write(out_);
    return;
  }
  // From the start of the screen through the last text row, then home.
  row_ = 0;
  place(text_rows_, 1);
  out_ += kCsi;
  out_ += "1J";
  out_ += kCsi;
  out_ += 'K';
  out_ += kCsi;
  out_ += 'H';
  row_ = 1;
  column_ = 1;
  console_.write(out_);
}

void TerminalWriter::put(int row, int column, std::string_view bytes) {
  out_.clear();
  begin();
  place(row, column);
  for (char c : bytes) out_ += glyph(static_cast<unsigned char>(c));
  column_ += static_cast<int>(bytes.size());
  if (column_ > columns_) row_ = 0;
  console_.write(out_);
}

void TerminalWriter::line_end(int row) {
  out_.clear();
  begin();
  if (row == text_rows_) {
    // A line feed on the region's bottom row scrolls the region only.
    if (row_ != row) place(row, 1);
    out_ += "\r\n";
    row_ = row;
    column_ = 1;
  } else if (row_ == row) {
    out_ += "\r\n";
    row_ = row + 1;
    column_ = 1;
  }
  // Otherwise the terminal's cursor is elsewhere: the next write places it.
  console_.write(out_);
}

void TerminalWriter::finish(int row, int column) {
  if (!region_set_) return;
  out_.clear();
  // Resetting the region homes the cursor: place it again afterwards.
  out_ += kCsi;
  out_ += 'r';
  row_ = 0;
  place(row, column > columns_ ? columns_ : column);
  region_set_ = false;
  console_.write(out_);
  console_.set_terminal_undo("");
}

}  // namespace quorvine::report
