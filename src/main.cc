#include <cstdlib>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/disk.h"
#include "host/environment.h"
#include "host/time_zone.h"
#include "run/commands.h"
#ifdef _WIN32
#include "host/console_win32.h"
using PlatformConsole = quorvine::host::WindowsConsole;
#else
#include "host/console.h"
using PlatformConsole = quorvine::host::PosixConsole;
#endif

int main(int argc, char** argv) {
  // The zone is read once, not at each entry's time libzip converts.
  quorvine::host::read_local_zone_once();
  PlatformConsole console;
  quorvine::host::SystemClock clock;
  quorvine::host::SystemDisk disk;
  quorvine::run::RunSettings settings;
  // For tests: how long a run waits for another in its work directory.
  if (auto wait = quorvine::host::environment_value("QUORVINE_LOCK_WAIT")) {
    settings.lock_wait_seconds = std::atoi(wait->c_str());
  }
  return quorvine::run::run_main(std::vector<std::string>(argv + 1, argv + argc), console, clock,
                                 disk, settings);
}
