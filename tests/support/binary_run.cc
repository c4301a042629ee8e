#include "support/binary_run.h"

#include <cstdlib>

namespace quorvine::test {

std::string quorvine_binary() {
  const char* override_path = std::getenv("QUORVINE_BINARY");
  if (override_path && *override_path) return override_path;
#ifdef QUORVINE_BINARY
  return QUORVINE_BINARY;
#else
  return "build/quorvine";
#endif
}

}  // namespace quorvine::test
