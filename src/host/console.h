// Standard output and standard input as the run sees them: whether each is a
// terminal, the terminal's size and character set, buffered output and the
// one key wait of a failed run. Knows nothing of what is shown.
#ifndef QUORVINE_HOST_CONSOLE_H_
#define QUORVINE_HOST_CONSOLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvine::host {

// The longest terminal undo (see Console::set_terminal_undo) a console keeps.
inline constexpr std::size_t kMaxTerminalUndo = 128;

struct ConsoleSize {
  int rows = 25;
  int columns = 80;
};

class Console {
 public:
  virtual ~Console() = default;

  virtual bool output_is_terminal() const = 0;
  virtual bool input_is_terminal() const = 0;
  // Whether standard error is a terminal (a console that cannot tell says no).
  virtual bool errors_is_terminal() const { return false; }
  // The size the terminal reports; 25 rows by 80 columns for whatever it does
  // not report (a redirected output reports nothing).
  virtual ConsoleSize size() const = 0;
  // True when the terminal's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
  virtual bool utf8() const = 0;

  // Collects bytes for flush(). An implementation may write out early when
  // much has piled up, never out of order.
  virtual void write(std::string_view bytes) = 0;
  // Writes out everything collected. Output that the system refuses (a closed
  // or broken output) is dropped: there is nowhere left to report it.
  virtual void flush() = 0;

  // Writes `bytes` to standard error at once, after writing out what is
  // collected for standard output (so the two keep their order on a shared
  // terminal). A refused write is dropped, as for flush().
  virtual void write_error(std::string_view bytes) = 0;

  // A short pause, then typed-ahead keys are discarded, one key is read
  // without echo, and keys are discarded again. The terminal's settings are
  // always put back. Only called when input and output are both terminals.
  virtual void wait_for_key() = 0;

  // The bytes that put the terminal back from what the output has set on it
  // (a scrolling region, the cursor), or none when nothing needs undoing.
  // When a termination signal ends the process (see signals.h), they are
  // sent, and the key wait's settings put back, before it ends. What was
  // collected before the call is written out first, so the bytes kept always
  // match what the terminal holds: hand them over before the output that
  // sets the state, and the empty undo after the output that resets it.
  // Bytes beyond kMaxTerminalUndo are dropped.
  virtual void set_terminal_undo(std::string_view bytes) = 0;
};

// Standard output on fd 1, standard input on fd 0. Whether the output is a
// terminal, and its size, are read at construction; whether the input and
// standard error are, and the character set, once when first asked (most
// runs never ask; reading the locale costs a dozen file look-ups).
class PosixConsole final : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  bool output_is_terminal() const override { return output_is_terminal_; }
  bool input_is_terminal() const override;
  bool errors_is_terminal() const override;
  ConsoleSize size() const override { return size_; }
  bool utf8() const override;
  void write(std::string_view bytes) override;
  void flush() override;
  void write_error(std::string_view bytes) override;
  void wait_for_key() override;
  void set_terminal_undo(std::string_view bytes) override;

 private:
  bool output_is_terminal_ = false;
  mutable std::optional<bool> input_is_terminal_;
  mutable std::optional<bool> errors_is_terminal_;
  ConsoleSize size_;
  mutable std::optional<bool> utf8_;
  bool output_broken_ = false;
  std::string pending_;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_CONSOLE_H_
