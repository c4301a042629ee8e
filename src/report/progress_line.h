// How far a long call has come, on one line of standard error: "412 / 1000
// archives, 96 a second, about 0:06 left", rewritten in place.
#ifndef QUORVINE_REPORT_PROGRESS_LINE_H_
#define QUORVINE_REPORT_PROGRESS_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/console.h"

namespace quorvine::report {

// Stands in front of the call's console. The line is shown only when `shown`
// (the caller's say: not under --quiet), standard error is a terminal and the
// call has come past kShownAfter items; it is redrawn at most every fifth of
// a second. Whatever else is written, to standard output or to standard
// error, first clears it, and so do finish() and the end of the object.
class ProgressConsole final : public host::Console {
 public:
  static constexpr std::size_t kShownAfter = 300;

  // `items` names what is counted ("archives"); `total` is how many there
  // are, 0 when that is not known ahead (then no time left is told).
  ProgressConsole(host::Console& inner, host::Clock& clock, std::string items, std::uint64_t total,
                  bool shown);
  ~ProgressConsole() override;
  ProgressConsole(const ProgressConsole&) = delete;
  ProgressConsole& operator=(const ProgressConsole&) = delete;

  // One more item is done.
  void step();
  // The call is done: the line is cleared for good.
  void finish();

  bool output_is_terminal() const override { return inner_.output_is_terminal(); }
  bool input_is_terminal() const override { return inner_.input_is_terminal(); }
  bool errors_is_terminal() const override { return inner_.errors_is_terminal(); }
  host::ConsoleSize size() const override { return inner_.size(); }
  bool utf8() const override { return inner_.utf8(); }
  void write(std::string_view bytes) override;
  void flush() override { inner_.flush(); }
  void write_error(std::string_view bytes) override;
  void wait_for_key() override { inner_.wait_for_key(); }
  void set_terminal_undo(std::string_view bytes) override { inner_.set_terminal_undo(bytes); }

 private:
  double seconds_now();
  void clear();

  host::Console& inner_;
  host::Clock& clock_;
  const std::string items_;
  const std::uint64_t total_;
  bool shown_;
  std::uint64_t done_ = 0;  // a tree walk's count has no bound but time
  double started_ = 0;
  double drawn_at_ = -1;
  std::size_t line_length_ = 0;  // of the line on the terminal, 0: none
};

// The line for `done` of `total` items (0: not known) after `seconds`.
std::string progress_text(std::uint64_t done, std::uint64_t total, std::string_view items,
                          double seconds);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_PROGRESS_LINE_H_
