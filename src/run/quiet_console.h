// The console of a quiet run: nothing reaches standard output until the
// failure report begins.
#ifndef QUORVINE_RUN_QUIET_CONSOLE_H_
#define QUORVINE_RUN_QUIET_CONSOLE_H_

#include <string_view>

#include "host/console.h"

namespace quorvine::run {

// Stands in front of the real console and drops what is written to standard
// output until speak() is called. It reports a redirected output and input,
// so the screen sends no control sequence and a failure waits for no key:
// once it speaks, the failure report arrives as plain lines. Standard error
// always passes.
class QuietConsole final : public host::Console {
 public:
  explicit QuietConsole(host::Console& real) : real_(real) {}

  bool output_is_terminal() const override { return false; }
  bool input_is_terminal() const override { return false; }
  // Standard error is what it is: a long quiet call shows its progress line
  // there when it is a terminal.
  bool errors_is_terminal() const override { return real_.errors_is_terminal(); }
  host::ConsoleSize size() const override { return host::ConsoleSize{}; }
  bool utf8() const override { return real_.utf8(); }
  void write(std::string_view bytes) override {
    if (speaking_) real_.write(bytes);
  }
  void flush() override { real_.flush(); }
  void write_error(std::string_view bytes) override { real_.write_error(bytes); }
  void wait_for_key() override {}
  // A quiet run sends no control sequence, so there is nothing to undo.
  void set_terminal_undo(std::string_view) override {}

  // From now on standard output passes.
  void speak() { speaking_ = true; }
  // From now on standard output is dropped again.
  void hush() { speaking_ = false; }

 private:
  host::Console& real_;
  bool speaking_ = false;
};

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_QUIET_CONSOLE_H_
