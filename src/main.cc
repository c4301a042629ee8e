#include "host/clock.h"
#include "host/console.h"
#include "host/signals.h"
#include "run/run_driver.h"

int main() {
  quorvine::host::ignore_break_key();
  quorvine::host::restore_terminal_on_termination();
  quorvine::host::PosixConsole console;
  quorvine::host::SystemClock clock;
  return quorvine::run::run_quorvine(console, clock);
}
