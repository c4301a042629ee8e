// A clock that always shows the reading a test set, and counts how often it
// was read.
#ifndef QUORVINE_TESTS_SUPPORT_FAKE_CLOCK_H_
#define QUORVINE_TESTS_SUPPORT_FAKE_CLOCK_H_

#include "host/clock.h"

namespace quorvine::test {

class FakeClock final : public host::Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(const host::ClockReading& reading) : reading_(reading) {}

  void set(const host::ClockReading& reading) { reading_ = reading; }
  host::ClockReading now() override {
    ++readings_;
    return reading_;
  }
  int readings() const { return readings_; }

 private:
  host::ClockReading reading_{1996, 3, 4, 9, 5, 7, 0};
  int readings_ = 0;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_FAKE_CLOCK_H_
