// The process environment, read once where the program starts.
#ifndef QUORVINE_HOST_ENVIRONMENT_H_
#define QUORVINE_HOST_ENVIRONMENT_H_

#include <cstddef>
#include <optional>
#include <string>

namespace quorvine::host {

// The value of the environment variable `name`, or nothing when it is unset.
std::optional<std::string> environment_value(const std::string& name);

// How many files the process may hold open at once (its soft limit); a
// large number where the host sets none.
std::size_t open_file_limit();

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_ENVIRONMENT_H_
