// The process's time zone for local time conversions.
#ifndef QUORVINE_HOST_TIME_ZONE_H_
#define QUORVINE_HOST_TIME_ZONE_H_

#include <optional>
#include <string>

namespace quorvine::host {

// While an object lives, the process converts local time as UTC (no daylight
// saving, no offset); the zone it had comes back on destruction. For code that
// turns calendar fields into time_t and back and must get the same fields
// again, whatever zone the user lives in. Not for threads: the zone is the
// process's.
class UtcLocalTime {
 public:
  UtcLocalTime();
  ~UtcLocalTime();
  UtcLocalTime(const UtcLocalTime&) = delete;
  UtcLocalTime& operator=(const UtcLocalTime&) = delete;

 private:
  std::optional<std::string> previous_;  // TZ as it was; nothing when unset
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_TIME_ZONE_H_
