// Process-wide signal set-up of a run.
#ifndef QUORVINE_HOST_SIGNALS_H_
#define QUORVINE_HOST_SIGNALS_H_

namespace quorvine::host {

// The break key does not interrupt a run: SIGINT is ignored from the start.
// A closed standard output does not kill it either (SIGPIPE ignored; the
// write just fails), nor a write past the file-size limit (SIGXFSZ ignored:
// the write fails with "File too large", which the run reports as a full
// disk).
void ignore_break_key();

// A request to end the process (on POSIX: SIGTERM, SIGHUP, SIGQUIT) first
// puts the terminal back as the console was told (Console::set_terminal_undo,
// the settings from before a key wait), then ends the process by that same
// request, so its parent learns what ended it. A request the run was started
// with ignored (SIGHUP under nohup) stays ignored. Call once, at the start.
void restore_terminal_on_termination();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_SIGNALS_H_
