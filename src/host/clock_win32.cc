#include <windows.h>

#include "host/clock.h"

namespace quorvine::host {

ClockReading SystemClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return ClockReading{local.wYear,
                      local.wMonth,
                      local.wDay,
                      local.wHour,
                      local.wMinute,
                      local.wSecond,
                      local.wMilliseconds / 10};
}

}  // namespace quorvine::host
