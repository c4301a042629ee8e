#include <stdlib.h>
#include <time.h>

#include "host/time_zone.h"

namespace quorvine::host {

std::mutex& local_time_mutex() {
  static std::mutex zone;
  return zone;
}

UtcLocalTime::UtcLocalTime() : hold_(local_time_mutex()) {
  if (const char* zone = ::getenv("TZ")) previous_ = zone;
  ::_putenv_s("TZ", "UTC0");
  ::_tzset();
}

UtcLocalTime::~UtcLocalTime() {
  ::_putenv_s("TZ", previous_ ? previous_->c_str() : "");  // "" removes it
  ::_tzset();
}

void read_local_zone_once() {}

}  // namespace quorvine::host
