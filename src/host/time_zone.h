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

// Has the process read its local time zone once, for the whole run. On
// POSIX, with TZ unset, the C library takes the zone from /etc/localtime and
// looks at that file again on every conversion of calendar fields to a time
// (mktime: libzip's for each entry's time); TZ is then set to
// ":/etc/localtime", the same zone, which the library reads once and keeps.
// Local times come out as before; a change of /etc/localtime while the
// process runs is no longer seen (a run lasts seconds, a bulk call minutes).
// A TZ that is set is left as it is. Nothing on Windows. For main, before
// any thread starts.
void read_local_zone_once();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_TIME_ZONE_H_
