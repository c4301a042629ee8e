// A console for tests: terminal flags, size and character set are whatever
// the test sets, and every byte written is recorded.
#ifndef QUORVINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_
#define QUORVINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"

namespace quorvine::test {

struct ConsoleSetup {
  bool output_is_terminal = false;
  bool input_is_terminal = false;
  host::ConsoleSize size{25, 80};
  bool utf8 = true;
  bool errors_is_terminal = false;
};

class RecordingConsole final : public host::Console {
 public:
  RecordingConsole() = default;
  explicit RecordingConsole(const ConsoleSetup& setup) : setup_(setup) {}

  // A terminal on both sides, `rows` by `columns`.
  static ConsoleSetup terminal(int rows = 25, int columns = 80, bool utf8 = true);
  // Both sides redirected.
  static ConsoleSetup redirected();

  bool output_is_terminal() const override { return setup_.output_is_terminal; }
  bool input_is_terminal() const override { return setup_.input_is_terminal; }
  bool errors_is_terminal() const override { return setup_.errors_is_terminal; }
  host::ConsoleSize size() const override { return setup_.size; }
  bool utf8() const override { return setup_.utf8; }
  void write(std::string_view bytes) override { written_.append(bytes); }
  void flush() override;
  void write_error(std::string_view bytes) override;
  void wait_for_key() override;
  void set_terminal_undo(std::string_view bytes) override;

  // Each terminal undo handed over, with how much had been written then.
  struct UndoChange {
    std::size_t written = 0;
    std::string bytes;
  };
  const std::vector<UndoChange>& undo_changes() const { return undo_changes_; }

  // Every byte written so far, flushed or not.
  const std::string& written() const { return written_; }
  // Every byte written to standard error.
  const std::string& errors() const { return errors_; }
  // The bytes up to the last flush: what the user could have seen.
  std::string flushed() const { return written_.substr(0, flushed_size_); }
  int flushes() const { return flushes_; }
  int key_waits() const { return key_waits_; }
  // Forgets what was written (the counters stay).
  void clear_written();

 private:
  ConsoleSetup setup_;
  std::string written_;
  std::string errors_;
  std::size_t flushed_size_ = 0;
  int flushes_ = 0;
  int key_waits_ = 0;
  std::vector<UndoChange> undo_changes_;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_
