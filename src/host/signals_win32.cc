#include <windows.h>

#include "host/signals.h"

namespace quorvine::host {

// Ctrl-C does not interrupt a run (the console's own handler, installed with
// the console, also puts the console back on Ctrl-Break and close). A closed
// standard output only makes the writes fail: Windows sends no signal.
void ignore_break_key() { ::SetConsoleCtrlHandler(nullptr, TRUE); }

}  // namespace quorvine::host
