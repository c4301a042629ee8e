// The host's clock: the local date and the time of day with hundredths.
#ifndef QUORVINE_HOST_CLOCK_H_
#define QUORVINE_HOST_CLOCK_H_

namespace quorvine::host {

// One reading of the clock, as the host's local time. `hundredths` is the
// sub-second part cut (not rounded) to hundredths, 0 to 99.
struct ClockReading {
  int year = 0;  // four digits, e.g. 1996
  int month = 0;
  int day = 0;
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;  // 0 to 59 (60 during a leap second)
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Reads the clock afresh on every call.
  virtual ClockReading now() = 0;
};

// The system's real-time clock in the local time zone.
class SystemClock final : public Clock {
 public:
  ClockReading now() override;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_CLOCK_H_
