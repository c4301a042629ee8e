#include "report/clock_stamps.h"

namespace quorvine::report {
namespace {

// At least `width` decimal digits, zeros in front.
void append_padded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? 0 : value);
  if (static_cast<int>(digits.size()) < width) {
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out += digits;
}

}  // namespace

std::string clock_time(const host::ClockReading& reading) {
  int hour = reading.hour;
  int minute = reading.minute;
  int second = reading.second;
  if (reading.hundredths >= 50) ++second;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  std::string out;
  append_padded(out, hour, 2);
  out += ':';
  append_padded(out, minute, 2);
  out += ':';
  append_padded(out, second, 2);
  return out;
}

std::string clock_date(const host::ClockReading& reading) {
  std::string out;
  append_padded(out, reading.month, 2);
  out += '-';
  append_padded(out, reading.day, 2);
  out += '-';
  append_padded(out, reading.year, 4);
  return out;
}

}  // namespace quorvine::report
