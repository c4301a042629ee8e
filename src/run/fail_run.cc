#include "run/fail_run.h"

#include <exception>
#include <new>

#include "base/sites.h"
#include "report/shown_text.h"

namespace quorvine::run {
namespace {

void write_report(const RunError& error, report::StatusScreen& screen) {
  screen.line_end();
  screen.write_unfitted(report_line(error));
  screen.line_end();
}

}  // namespace

std::string report_line(const RunError& error) {
  std::string line(error_message(error.number));
  line += " in line 0 of module QUORVI5S at address ";
  line += format_site(error.site);
  return line;
}

std::string failure_reason(const RunError& error) {
  std::string line(error_message(error.number));
  line += " at ";
  line += format_site(error.site);
  if (!error.path.empty()) line += ": " + report::shown_argument(error.path);
  std::string_view cause = error.cause;
  // Windows' words end with a full stop and CR LF.
  while (!cause.empty() && (cause.back() == '\r' || cause.back() == '\n' || cause.back() == ' ' ||
                            cause.back() == '.')) {
    cause.remove_suffix(1);
  }
  if (!cause.empty()) line += ": " + report::shown_argument(cause);
  return line;
}

int fail_run(const RunError& error, report::StatusScreen& screen, files::FileChannels& channels,
             host::Console& console) {
  write_report(error, screen);
  for (;;) {
    try {
      channels.close_all();
      break;
    } catch (const RunError& again) {
      write_report(again, screen);
    }
  }
  if (console.output_is_terminal() && console.input_is_terminal()) {
    screen.line_end();
    screen.write_unfitted("Hit any key to return to system");
    screen.flush();
    console.wait_for_key();
    screen.line_end();
  }
  screen.finish();
  return kFailureStatus;
}

RunError current_failure() {
  try {
    throw;
  } catch (const RunError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return RunError{kOutOfStringSpace, sites::kStringSpace};
  } catch (...) {
    return RunError{kInternalError, sites::kInternalError};
  }
}

int fail_command(host::Console& console) {
  const RunError error = current_failure();
  files::FileChannels channels;
  report::StatusScreen screen(console);
  return fail_run(error, screen, channels, console);
}

}  // namespace quorvine::run
