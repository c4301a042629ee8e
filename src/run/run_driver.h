// The whole run: configuration, discovery, the count, one cycle per listed
// description, the completion line. One pass, nothing revisited.
#ifndef QUORVINE_RUN_RUN_DRIVER_H_
#define QUORVINE_RUN_RUN_DRIVER_H_

#include "host/clock.h"
#include "host/console.h"

namespace quorvine::run {

inline constexpr int kNormalStatus = 0;

// Runs QUORVINE in the current directory and returns the exit status: 0 after
// a normal run, 255 after a failure (reported on the console).
int run_quorvine(host::Console& console, host::Clock& clock);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_RUN_DRIVER_H_
