// Process-wide signal set-up of a run.
#ifndef QUORVINE_HOST_SIGNALS_H_
#define QUORVINE_HOST_SIGNALS_H_

namespace quorvine::host {

// The break key does not interrupt a run: SIGINT is ignored from the start.
// A closed standard output does not kill it either (SIGPIPE ignored; the
// write just fails).
void ignore_break_key();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_SIGNALS_H_
