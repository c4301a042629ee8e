// Windows directory work: listings through a shared handle, deletes and
// write-through renames by wide-character calls, process ids, and the lock
// of a directory. The rest is directory.cc.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/directory.h"
#include "host/directory_platform.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code last_error() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

std::error_code bad_name() {
  return std::error_code(ERROR_INVALID_NAME, std::system_category());
}

}  // namespace

namespace platform {

// Read through a handle of its own that shares everything, so a directory
// that a run holds locked can still be listed (FindFirstFileW may be refused
// then).
std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  std::optional<std::wstring> wide = widen(directory.empty() ? "." : directory);
  if (!wide) {
    ec = bad_name();
    return names;
  }
  HANDLE h = ::CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return names;
  }
  alignas(8) unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS info_class = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(h, info_class, buffer, sizeof buffer)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) ec = last_error();
      break;
    }
    info_class = FileFullDirectoryInfo;
    for (unsigned char* p = buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
      std::string name = narrow({entry->FileName, entry->FileNameLength / sizeof(wchar_t)});
      if (name != "." && name != ".." && matches(name)) names.push_back(std::move(name));
      if (entry->NextEntryOffset == 0) break;
      p += entry->NextEntryOffset;
    }
  }
  ::CloseHandle(h);
  std::sort(names.begin(), names.end());
  return names;
}

bool delete_name(const std::string& path, std::error_code& ec) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide) {
    ec = bad_name();
    return false;
  }
  if (!::DeleteFileW(wide->c_str())) {
    ec = last_error();
    return false;
  }
  return true;
}

// The rename is written through to the disk before MoveFileExW returns, so
// with kSynced (bytes flushed first) the new file is durable under its name;
// Windows does not flush a directory handle opened to read.
void rename_over(const std::string& from, const std::string& to, const std::string&,
                 Durability durability, std::error_code& ec) {
  std::optional<std::wstring> wide_from = widen(from);
  std::optional<std::wstring> wide_to = widen(to);
  const DWORD flags =
      MOVEFILE_REPLACE_EXISTING | (durability == Durability::kSynced ? MOVEFILE_WRITE_THROUGH : 0);
  if (!wide_from || !wide_to) {
    ec = bad_name();
  } else if (!::MoveFileExW(wide_from->c_str(), wide_to->c_str(), flags)) {
    ec = last_error();
  }
}

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

bool process_is_gone(std::uint64_t pid) {
  if (pid == 0 || pid > 0xFFFFFFFFu) return false;
  HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool exited = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  ::CloseHandle(process);
  return exited;
}

std::error_code disk_full() { return std::error_code(ERROR_DISK_FULL, std::system_category()); }

}  // namespace platform

// The lock of a directory: see File::lock_exclusive.
HeldLock HeldLock::lock_directory(const std::string& path, int wait_seconds,
                                  const std::function<void()>& on_wait, std::error_code& ec) {
  constexpr DWORD kPollMilliseconds = 100;
  const long polls = static_cast<long>(wait_seconds) * (1000 / kPollMilliseconds);
  for (long waited = 0;; ++waited) {
    File directory = File::open_directory(path, ec);
    if (!directory.is_open()) return HeldLock();
    directory.lock_exclusive(false, ec);
    if (!ec) return HeldLock(std::move(directory));
    if (ec != std::errc::device_or_resource_busy || waited >= polls) return HeldLock();
    if (waited == 0 && on_wait) on_wait();
    ::Sleep(kPollMilliseconds);
  }
}

}  // namespace quorvine::host
