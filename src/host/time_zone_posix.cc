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
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
}

UtcLocalTime::~UtcLocalTime() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

void read_local_zone_once() {
  if (::getenv("TZ") != nullptr) return;
  ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace quorvine::host
