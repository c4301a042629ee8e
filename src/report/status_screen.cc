#include "report/status_screen.h"

#include <algorithm>

#include "report/number_form.h"

namespace quorvine::report {
namespace {

// The width a redirected output is fitted to.
constexpr std::size_t kRedirectedColumns = 80;

}  // namespace

StatusScreen::StatusScreen(host::Console& console)
    : StatusScreen(console, ScreenWindow{1, console.size().rows - 1}) {}

StatusScreen::StatusScreen(host::Console& console, ScreenWindow window)
    : console_(console),
      text_rows_(std::max(1, window.rows)),
      columns_(std::max(1, console.size().columns)),
      rows_(static_cast<std::size_t>(text_rows_),
            std::string(static_cast<std::size_t>(columns_), ' ')) {
  if (console.output_is_terminal()) {
    writer_.emplace(console, console.utf8(), text_rows_, columns_, std::max(1, window.first_row));
  }
}

void StatusScreen::clear_screen(int from) {
  from = std::clamp(from, 1, text_rows_);
  for (std::size_t r = static_cast<std::size_t>(from - 1); r < rows_.size(); ++r) {
    rows_[r].assign(rows_[r].size(), ' ');
  }
  row_ = from;
  column_ = 1;
  if (writer_) writer_->clear_text_area(from);
}

void StatusScreen::move_cursor(int row, int column) {
  row_ = std::clamp(row, 1, text_rows_);
  column_ = std::clamp(column, 1, columns_);
}

void StatusScreen::show_text(std::string_view text, bool end_line) {
  fit(text.size());
  write_bytes(text);
  if (end_line) line_end();
}

void StatusScreen::show_number(float value, bool end_line) {
  show_text(number_form(value), end_line);
}

void StatusScreen::write_unfitted(std::string_view bytes) { write_bytes(bytes); }

void StatusScreen::fit(std::size_t length) {
  if (writer_) {
    std::size_t left = static_cast<std::size_t>(columns_ - (column_ - 1));
    if (length > left && column_ != 1) line_end();
  } else {
    std::size_t left = output_used_ < kRedirectedColumns ? kRedirectedColumns - output_used_ : 0;
    if (length > left && output_used_ != 0) line_end();
  }
}

void StatusScreen::write_bytes(std::string_view bytes) {
  if (!writer_) {
    console_.write(bytes);
    output_used_ += bytes.size();
    return;
  }
  while (!bytes.empty()) {
    if (column_ > columns_) line_end();
    std::size_t room = static_cast<std::size_t>(columns_ - column_) + 1;
    std::string_view piece = bytes.substr(0, room);
    rows_[static_cast<std::size_t>(row_ - 1)].replace(static_cast<std::size_t>(column_ - 1),
                                                      piece.size(), piece);
    writer_->put(row_, column_, piece);
    column_ += static_cast<int>(piece.size());
    bytes.remove_prefix(piece.size());
  }
}

void StatusScreen::line_end() {
  if (!writer_) {
    console_.write("\r\n");
    output_used_ = 0;
    return;
  }
  writer_->line_end(row_);
  if (row_ == text_rows_) {
    rows_.erase(rows_.begin());
    rows_.emplace_back(static_cast<std::size_t>(columns_), ' ');
  } else {
    ++row_;
  }
  column_ = 1;
}

void StatusScreen::place_cursor() {
  if (writer_) writer_->put(row_, column_, "");
}

void StatusScreen::ring_bell() { console_.write("\a"); }

void StatusScreen::flush() { console_.flush(); }

void StatusScreen::finish() {
  if (writer_) writer_->finish(row_, column_);
  console_.flush();
}

std::string StatusScreen::row(int row) const {
  if (row < 1 || row > text_rows_) return std::string(static_cast<std::size_t>(columns_), ' ');
  return rows_[static_cast<std::size_t>(row - 1)];
}

}  // namespace quorvine::report
