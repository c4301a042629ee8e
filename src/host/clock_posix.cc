#include <time.h>

#include "host/clock.h"
#include "host/time_zone.h"

namespace quorvine::host {

ClockReading SystemClock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  // Never while another thread has the zone set to UTC.
  std::unique_lock<std::mutex> zone(local_time_mutex());
  const bool converted = ::localtime_r(&ts.tv_sec, &local) != nullptr;
  zone.unlock();
  if (!converted) {
    // Only a time far outside any calendar gets here; show the epoch rather
    // than garbage.
    return ClockReading{1970, 1, 1, 0, 0, 0, 0};
  }
  return ClockReading{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>(ts.tv_nsec / 10'000'000)};
}

}  // namespace quorvine::host
