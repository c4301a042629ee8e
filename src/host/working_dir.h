// The process's current directory: where quorvine.cfg and the work files are
// looked for.
#ifndef QUORVINE_HOST_WORKING_DIR_H_
#define QUORVINE_HOST_WORKING_DIR_H_

#include <string>
#include <system_error>

namespace quorvine::host {

// The absolute path of the current directory; empty with `ec` set when the
// system cannot tell it (the directory was removed, say).
std::string current_directory(std::error_code& ec);
// The same, empty when the system cannot tell it.
inline std::string current_directory() {
  std::error_code ignored;
  return current_directory(ignored);
}

// Makes `path` the current directory. On failure nothing changes.
void change_directory(const std::string& path, std::error_code& ec);

// True for a non-empty path that does not start at the root.
bool is_relative_path(const std::string& path);

// `path` taken from `base`: a relative `path` is joined to `base`, an absolute
// one (or an empty one) stays as it is. Pure.
std::string from_directory(const std::string& base, const std::string& path);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_WORKING_DIR_H_
