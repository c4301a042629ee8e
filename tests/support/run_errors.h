// Catching the run's failures in tests.
#ifndef QUORVINE_TESTS_SUPPORT_RUN_ERRORS_H_
#define QUORVINE_TESTS_SUPPORT_RUN_ERRORS_H_

#include <functional>

#include "base/run_error.h"

namespace quorvine::test {

// The error number that `action` ends with, 0 when it ends normally.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_RUN_ERRORS_H_
