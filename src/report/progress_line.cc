#include "report/progress_line.h"

namespace quorvine::report {
namespace {

constexpr double kRedrawSeconds = 0.2;
constexpr double kSecondsPerDay = 24 * 60 * 60;

// The nearest whole number of a count or a time, which is never negative
// (rounded here so the program needs no maths library).
// NOLINTNEXTLINE(bugprone-incorrect-roundings): the value is never negative.
std::int64_t nearest_whole(double value) { return static_cast<std::int64_t>(value + 0.5); }

std::string minutes_and_seconds(double seconds) {
  const std::int64_t whole = nearest_whole(seconds);
  std::string text = std::to_string(whole / 60) + ":";
  if (whole % 60 < 10) text += '0';
  return text + std::to_string(whole % 60);
}

}  // namespace

std::string progress_text(std::uint64_t done, std::uint64_t total, std::string_view items,
                          double seconds) {
  std::string text = std::to_string(done);
  if (total != 0) text += " / " + std::to_string(total);
  text += " ";
  text += items;
  if (seconds <= 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  text += ", " + std::to_string(nearest_whole(rate)) + " a second";
  if (total != 0 && rate > 0 && done < total) {
    text += ", about " + minutes_and_seconds(static_cast<double>(total - done) / rate) + " left";
  }
  return text;
}

ProgressConsole::ProgressConsole(host::Console& inner, host::Clock& clock, std::string items,
                                 std::uint64_t total, bool shown)
    : inner_(inner),
      clock_(clock),
      items_(std::move(items)),
      total_(total),
      shown_(shown && inner.errors_is_terminal() && (total == 0 || total > kShownAfter)) {
  if (shown_) started_ = seconds_now();
}

ProgressConsole::~ProgressConsole() { clear(); }

double ProgressConsole::seconds_now() {
  const host::ClockReading now = clock_.now();
  double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
  // Past midnight the time of day starts again.
  if (seconds < started_) seconds += kSecondsPerDay;
  return seconds;
}

void ProgressConsole::step() {
  ++done_;
  if (!shown_ || done_ <= kShownAfter) return;
  const double now = seconds_now();
  if (drawn_at_ >= 0 && now - drawn_at_ < kRedrawSeconds && done_ != total_) return;
  drawn_at_ = now;
  const std::string text = progress_text(done_, total_, items_, now - started_);
  std::string line = "\r" + text;
  // Spaces over what a longer line before left.
  if (text.size() < line_length_) line.append(line_length_ - text.size(), ' ');
  inner_.write_error(line);
  line_length_ = text.size();
}

void ProgressConsole::finish() {
  clear();
  shown_ = false;
}

void ProgressConsole::clear() {
  if (line_length_ == 0) return;
  inner_.write_error("\r" + std::string(line_length_, ' ') + "\r");
  line_length_ = 0;
  drawn_at_ = -1;
}

void ProgressConsole::write(std::string_view bytes) {
  clear();
  inner_.write(bytes);
}

void ProgressConsole::write_error(std::string_view bytes) {
  clear();
  inner_.write_error(bytes);
}

}  // namespace quorvine::report
