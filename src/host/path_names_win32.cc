// Windows path names: the system resolves case, drive letters and device
// names itself, so a name as the run writes it is the path.
#include <windows.h>

#include <optional>
#include <string>

#include "host/held_names.h"
#include "host/name_scope_platform.h"
#include "host/path_names.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// "C:\a\b" gives {"C:\a", "b"}; "C:\b" gives {"C:\", "b"}; "C:b" gives
// {"C:", "b"}; a path without a separator lies in ".".
std::string_view name_as_opened(std::string_view name) {
  std::string_view opened = name;
  while (!opened.empty() && (opened.back() == '.' || opened.back() == ' ')) opened.remove_suffix(1);
  return opened.empty() ? name : opened;  // "." and ".." are what they are
}

PathParts split_path(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (cut == std::string::npos) {
    if (drive) return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  // A separator that is the root of the path (or of its drive) stays.
  const std::size_t root = drive ? 2 : 0;
  if (cut == root) return {path.substr(0, cut + 1), path.substr(cut + 1)};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (is_separator(directory.back()) || (directory.size() == 2 && directory[1] == ':')) {
    return directory + name;
  }
  return directory + "\\" + name;
}

// Windows finds names without regard to case, and knows its drives and
// devices: the name is the path.
std::string resolve_path(std::string_view name) { return std::string(name); }

// The system finds every name without regard to case itself; whether a name
// stands is not looked at.
ResolvedName platform::resolve_name(std::string_view name, HeldNames*) {
  return {std::string(name), false};
}

std::string platform::resolve_directory_of(std::string_view name, HeldNames*) {
  return split_path(std::string(name)).directory;
}

bool is_null_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  return equal_ignoring_case(stem, "nul");
}

bool step_lines_are_commands() { return true; }

bool program_expands_wildcards() { return true; }

bool names_a_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':' || !ascii_letter(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  const wchar_t root[] = {static_cast<wchar_t>(name[0]), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

bool is_forbidden_name_byte(unsigned char c) {
  return c < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

std::size_t full_path_length(const std::string& path) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide) return path.size();
  DWORD n = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  // The length without the terminating NUL that the first call counts.
  return n > 0 ? n - 1 : path.size();
}

std::size_t platform::full_path_length(const std::string& path, std::optional<std::size_t>&) {
  return host::full_path_length(path);
}

std::size_t max_path_length() { return MAX_PATH - 1; }

}  // namespace quorvine::host
