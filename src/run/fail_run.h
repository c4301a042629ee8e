// The one place where a failed run is reported.
#ifndef QUORVINE_RUN_FAIL_RUN_H_
#define QUORVINE_RUN_FAIL_RUN_H_

#include <string>

#include "base/run_error.h"
#include "files/file_channels.h"
#include "host/console.h"
#include "report/status_screen.h"

namespace quorvine::run {

inline constexpr int kFailureStatus = 255;

// "File not found in line 0 of module QUORVI5S at address 2F4A:0084".
std::string report_line(const RunError& error);

// The failure on one line for a hook's log, with what the run knows of its
// cause: "File not found at 2F4A:01A0: /var/lib/quorvine/quorvine.lst: not
// written: Permission denied". No CR or LF; control bytes and bytes outside
// ASCII are shown as \xNN.
std::string failure_reason(const RunError& error);

// Writes the report from wherever the cursor stands, closes every open
// channel (a failure while writing one out is reported after the first, and
// the rest are closed all the same), waits for a key when both standard input
// and output are the console, and returns the exit status 255.
int fail_run(const RunError& error, report::StatusScreen& screen, files::FileChannels& channels,
             host::Console& console);

// The run error that the exception being handled stands for: a RunError as
// it is, memory running out as "Out of string space", anything else as an
// internal error. Only inside a catch block.
RunError current_failure();

// The top that every command ends under: the failure being handled
// (current_failure), reported on `console` below whatever it shows, as a
// run reports one. Only inside a catch block. Returns 255.
int fail_command(host::Console& console);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_FAIL_RUN_H_
