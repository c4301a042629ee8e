// The current directory on Windows, through the wide calls. A path is
// absolute when it is fully qualified: a drive, a colon and a separator
// ("C:\BBS"), or two separators (a UNC path, "\\server\share"). "\BBS" (the
// root of the current drive) and "C:BBS" (relative to drive C's own current
// directory) are relative.
#include <windows.h>

#include <optional>

#include "host/win32_text.h"
#include "host/working_dir.h"

namespace quorvine::host {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(const std::string& path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

bool same_letter(char a, char b) { return (a | 0x20) == (b | 0x20); }

// The root `path` stands on: "C:" for "C:\x", "\\server\share" for a UNC
// path; empty when it has none.
std::string root_of(const std::string& path) {
  if (has_drive(path)) return path.substr(0, 2);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string::npos) return path;
    std::size_t share_end = path.find_first_of("\\/", server_end + 1);
    return path.substr(0, share_end);
  }
  return {};
}

std::string joined(const std::string& base, const std::string& rest) {
  if (base.empty() || is_separator(base.back())) return base + rest;
  return base + "\\" + rest;
}

}  // namespace

std::string current_directory(std::error_code& ec) {
  ec.clear();
  DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer;
  while (n > 0) {
    buffer.assign(n, L'\0');
    DWORD got = ::GetCurrentDirectoryW(n, buffer.data());
    if (got < n) {
      buffer.resize(got);
      return narrow(buffer);
    }
    n = got;  // it grew meanwhile: the size it needs now
  }
  ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  return {};
}

void change_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::optional<std::wstring> wide = widen(path);
  if (!wide || wide->empty()) {
    ec = std::error_code(ERROR_INVALID_NAME, std::system_category());
    return;
  }
  if (!::SetCurrentDirectoryW(wide->c_str())) {
    ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  }
}

bool is_relative_path(const std::string& path) {
  if (path.empty()) return false;
  if (has_drive(path)) return path.size() < 3 || !is_separator(path[2]);
  return !(path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]));
}

// "\x" goes on the root of `base`; "C:x" goes on `base` when `base` is on
// drive C, and stays as it is on another drive (that drive's own current
// directory is not `base`'s to tell).
std::string from_directory(const std::string& base, const std::string& path) {
  if (!is_relative_path(path)) return path;
  if (is_separator(path[0])) return root_of(base) + path;
  if (has_drive(path)) {
    if (!has_drive(base) || !same_letter(base[0], path[0])) return path;
    return joined(base, path.substr(2));
  }
  return joined(base, path);
}

}  // namespace quorvine::host
