// Windows directory work: listings through a shared handle, deletes by
// wide-character calls, the flush after a rename, pauses and process ids.
// The rest is directory.cc.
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

// Windows does not flush a directory handle opened to read; flushing the
// renamed file's handle puts its new name on the disk with its metadata.
void sync_after_rename(File& file, const std::string&, std::error_code& ec) { file.sync(ec); }

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

void pause_milliseconds(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

std::error_code disk_full() { return std::error_code(ERROR_DISK_FULL, std::system_category()); }

}  // namespace platform

}  // namespace quorvine::host
