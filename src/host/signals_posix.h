// What the POSIX console keeps for the termination handler of signals_posix.cc.
// Both calls may be made at any time; the handler sees either the old or the
// new state, never a mixture.
#ifndef QUORVINE_HOST_SIGNALS_POSIX_H_
#define QUORVINE_HOST_SIGNALS_POSIX_H_

#include <termios.h>

#include <string_view>

namespace quorvine::host {

// The bytes the handler writes to standard output (cut to kMaxTerminalUndo).
void keep_terminal_undo(std::string_view bytes);

// The settings the handler puts back on standard input, or none (nullptr).
void keep_terminal_settings(const termios* settings);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_SIGNALS_POSIX_H_
