// The Windows console as the run sees it (host/console.h). When standard
// output is a console, its code page is switched to UTF-8 and virtual-terminal
// processing is switched on, so the screen is drawn with the same sequences
// and glyphs as on a POSIX terminal; both are put back when the console
// object ends, and also when the run is ended by Ctrl-Break or by closing the
// console window (restore_terminal_on_termination, signals.h). When standard
// output is not a console, the bytes go out raw, exactly as written.
#ifndef QUORVINE_HOST_CONSOLE_WIN32_H_
#define QUORVINE_HOST_CONSOLE_WIN32_H_

#include <string>
#include <string_view>

#include "host/console.h"

namespace quorvine::host {

class WindowsConsole final : public Console {
 public:
  WindowsConsole();
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  bool output_is_terminal() const override { return output_is_console_; }
  bool input_is_terminal() const override { return input_is_console_; }
  bool errors_is_terminal() const override { return errors_is_console_; }
  ConsoleSize size() const override { return size_; }
  // True at a console (its code page is UTF-8 for the run).
  bool utf8() const override { return output_is_console_; }
  void write(std::string_view bytes) override;
  void flush() override;
  // As standard output: UTF-16 through the console API at a console, the raw
  // bytes otherwise (never the C runtime's text mode).
  void write_error(std::string_view bytes) override;
  // Kept for the control handler (signals.h), which writes it when
  // Ctrl-Break or closing the window ends the run.
  void set_terminal_undo(std::string_view bytes) override;
  // Reads one key with the console input API after flushing typed-ahead
  // input; Ctrl-C counts as a key.
  void wait_for_key() override;

 private:
  void* output_ = nullptr;  // HANDLE
  void* input_ = nullptr;   // HANDLE
  void* errors_ = nullptr;  // HANDLE
  bool output_is_console_ = false;
  bool input_is_console_ = false;
  bool errors_is_console_ = false;
  bool output_broken_ = false;
  ConsoleSize size_;
  std::string pending_;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_CONSOLE_WIN32_H_
