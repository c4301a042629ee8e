// What the Windows console keeps for the control handler of signals_win32.cc,
// which the system runs on a thread of its own. Each call may be made at any
// time; the handler sees either the old or the new state.
#ifndef QUORVINE_HOST_SIGNALS_WIN32_H_
#define QUORVINE_HOST_SIGNALS_WIN32_H_

#include <string_view>

namespace quorvine::host {

// The bytes the handler writes to the console (cut to kMaxTerminalUndo).
void keep_terminal_undo(std::string_view bytes);

// The console output handle (a HANDLE) whose code page and mode the handler
// puts back, with the values to put back; a null handle keeps nothing.
void keep_console_restore(void* output, unsigned code_page, unsigned long mode);

// Writes the undo and puts the console's code page and mode back, once: a
// later call (the console's end after the handler, or the other way round)
// does nothing.
void restore_console_once();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_SIGNALS_WIN32_H_
