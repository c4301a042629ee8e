// The process environment, read once where the program starts.
#ifndef QUORVINE_HOST_ENVIRONMENT_H_
#define QUORVINE_HOST_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace quorvine::host {

// The value of the environment variable `name`, or nothing when it is unset.
std::optional<std::string> environment_value(const std::string& name);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_ENVIRONMENT_H_
