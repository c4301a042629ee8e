// Windows probes: what stands at a path and whether the process could open
// it, asked by opening the name for the right in question and closing it at
// once (an open changes nothing). The stored case of every component comes
// from the system's final path of the handle.
#include <windows.h>

#include <optional>

#include "host/file_system.h"
#include "host/path_facts.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the name as it is (a reparse point followed), a directory as well as
// a file; nullptr when the system refuses.
HANDLE open_existing(const std::wstring& path, DWORD access) {
  HANDLE h = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// True when an open for `access` would be granted. A sharing violation means
// the access was granted and another open's sharing stood in the way, which
// passes.
bool may_open(const std::wstring& path, DWORD access) {
  HANDLE h = open_existing(path, access);
  if (h == nullptr) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return true;
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\host\share" as "\\host\share".
std::wstring without_long_prefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

// The absolute path of what `path` names, every component in its stored case;
// for a device (which has no final path) the full path of the name. Empty
// when the name cannot be opened.
std::string resolved(const std::wstring& path) {
  HANDLE h = open_existing(path, FILE_READ_ATTRIBUTES);
  if (h == nullptr) return {};
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), kFlags);
  if (n >= out.size()) {
    out.resize(n);
    n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), kFlags);
  }
  ::CloseHandle(h);
  if (n > 0 && n < out.size()) {
    out.resize(n);
    return narrow(without_long_prefix(out));
  }
  DWORD full = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (full == 0) return {};
  out.assign(full, L'\0');
  full = ::GetFullPathNameW(path.c_str(), full, out.data(), nullptr);
  out.resize(full < out.size() ? full : 0);
  return narrow(out);
}

Kind kind_of(const FileStatus& status) {
  switch (status.kind) {
    case FileKind::kMissing:
      return Kind::kMissing;
    case FileKind::kRegular:
      return Kind::kRegular;
    case FileKind::kDirectory:
      return Kind::kDirectory;
    default:
      return status.null_device ? Kind::kNullDevice : Kind::kOther;
  }
}

}  // namespace

PathFacts probe_path(const std::string& path) {
  PathFacts facts;
  std::optional<std::wstring> wide = widen(path);
  const FileStatus status = wide && !path.empty() ? status_followed(path) : FileStatus{};
  facts.kind = kind_of(status);
  if (facts.kind == Kind::kMissing) {
    PathParts parts = split_path(path);
    std::optional<std::wstring> wide_directory = widen(parts.directory);
    std::string directory = wide_directory ? resolved(*wide_directory) : std::string();
    facts.absolute = directory.empty() ? path : join_path(directory, parts.name);
    return facts;
  }
  facts.identity = status.identity;
  const bool directory = facts.kind == Kind::kDirectory;
  facts.readable =
      may_open(*wide, directory ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : FILE_READ_DATA);
  facts.writable = may_open(*wide, directory ? FILE_ADD_FILE | FILE_TRAVERSE : FILE_WRITE_DATA);
  facts.absolute = resolved(*wide);
  return facts;
}

}  // namespace quorvine::host
