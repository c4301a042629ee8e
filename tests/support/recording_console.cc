#include "support/recording_console.h"

namespace quorvine::test {

ConsoleSetup RecordingConsole::terminal(int rows, int columns, bool utf8) {
  return ConsoleSetup{true, true, host::ConsoleSize{rows, columns}, utf8, true};
}

ConsoleSetup RecordingConsole::redirected() { return ConsoleSetup{}; }

void RecordingConsole::flush() {
  ++flushes_;
  flushed_size_ = written_.size();
}

void RecordingConsole::write_error(std::string_view bytes) {
  flush();
  errors_.append(bytes);
}

void RecordingConsole::wait_for_key() {
  ++key_waits_;
  // Whatever was collected has to be on the screen before a wait.
  flushed_size_ = written_.size();
}

void RecordingConsole::set_terminal_undo(std::string_view bytes) {
  // What was collected is written out first.
  flushed_size_ = written_.size();
  undo_changes_.push_back(UndoChange{written_.size(), std::string(bytes)});
}

void RecordingConsole::clear_written() {
  written_.clear();
  flushed_size_ = 0;
}

}  // namespace quorvine::test
