#include <cstdlib>

#include "host/environment.h"

namespace quorvine::host {

std::optional<std::string> environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace quorvine::host
