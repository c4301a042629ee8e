#include <windows.h>

#include <limits>

#include "host/environment.h"
#include "host/win32_text.h"

namespace quorvine::host {

std::optional<std::string> environment_value(const std::string& name) {
  std::optional<std::wstring> wide_name = widen(name);
  if (!wide_name || wide_name->empty()) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                        static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was short
  }
}

// Handles are limited by memory alone.
std::size_t open_file_limit() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace quorvine::host
