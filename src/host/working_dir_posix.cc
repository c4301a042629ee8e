#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "host/working_dir.h"

namespace quorvine::host {

std::string current_directory(std::error_code& ec) {
  ec.clear();
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() > (1u << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  ec = std::error_code(errno, std::generic_category());
  return {};
}

void change_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (::chdir(path.c_str()) != 0) ec = std::error_code(errno, std::generic_category());
}

bool is_relative_path(const std::string& path) { return !path.empty() && path[0] != '/'; }

std::string from_directory(const std::string& base, const std::string& path) {
  if (!is_relative_path(path)) return path;
  if (!base.empty() && base.back() == '/') return base + path;
  return base + "/" + path;
}

}  // namespace quorvine::host
