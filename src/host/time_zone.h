// The process's time zone for local time conversions.
#ifndef QUORVINE_HOST_TIME_ZONE_H_
#define QUORVINE_HOST_TIME_ZONE_H_

#include <mutex>
#include <optional>
#include <string>

namespace quorvine::host {

// While an object lives, the process converts local time as UTC (no daylight
// saving, no offset); the zone it had comes back on destruction. For code that
// turns calendar fields into time_t and back and must get the same fields
// again, whatever zone the user lives in. The zone is the process's: one
// object lives at a time (another thread's waits for it), and the clock's
// reading of local time waits too (local_time_mutex()).
class UtcLocalTime {
 public:
  UtcLocalTime();
  ~UtcLocalTime();
  UtcLocalTime(const UtcLocalTime&) = delete;
  UtcLocalTime& operator=(const UtcLocalTime&) = delete;

 private:
  std::unique_lock<std::mutex> hold_;
  std::optional<std::string> previous_;  // TZ as it was; nothing when unset
};

// Held by every conversion of local time that reads the process's zone, and
// by each UtcLocalTime while it lives.
std::mutex& local_time_mutex();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_TIME_ZONE_H_
