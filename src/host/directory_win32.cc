// Windows directory work: listings through a shared handle, deletes by
// wide-character calls, the flushes of new files and after a rename, pauses
// and process ids.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/directory_platform.h"
#include "host/file_system.h"
#include "host/name_scope_platform.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code last_error() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

std::error_code bad_name() { return std::error_code(ERROR_INVALID_NAME, std::system_category()); }

// As file_system_win32.cc tells a link.
bool is_link_tag(DWORD tag) { return (tag & 0x20000000u) != 0; }

// What the listing tells of an entry. For a reparse point it gives the tag
// in place of the extended attributes' size.
platform::ListedKind kind_of(const FILE_FULL_DIR_INFO& info) {
  const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
  if (is_link_tag(tag)) return platform::ListedKind::kLink;
  return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? platform::ListedKind::kDirectory
                                                          : platform::ListedKind::kRegular;
}

// The entries of one read of the listing, which begins at `buffer`.
void append_entries(unsigned char* buffer, const std::function<bool(std::string_view)>& keep,
                    std::vector<platform::ListedEntry>& entries) {
  for (unsigned char* p = buffer;;) {
    const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
    const std::wstring wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
    if (wide != L"." && wide != L"..") {
      std::string name = narrow(wide);
      if (!keep || keep(name))
        entries.push_back(platform::ListedEntry{std::move(name), kind_of(*info)});
    }
    if (info->NextEntryOffset == 0) return;
    p += info->NextEntryOffset;
  }
}

// The listing of the open directory `h`, as platform::list_directory tells it.
bool list_handle(HANDLE h, std::vector<platform::ListedEntry>& entries, std::error_code& ec,
                 const std::function<bool(std::string_view)>& keep) {
  alignas(8) unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS info_class = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(h, info_class, buffer, sizeof buffer)) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) return true;
      ec = last_error();
      return false;
    }
    info_class = FileFullDirectoryInfo;
    append_entries(buffer, keep, entries);
  }
}

}  // namespace

namespace platform {

bool list_directory(const File& directory, std::vector<ListedEntry>& entries, std::error_code& ec,
                    const std::function<bool(std::string_view)>& keep) {
  return list_handle(reinterpret_cast<HANDLE>(directory.native()), entries, ec, keep);
}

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
  std::vector<ListedEntry> entries;
  list_handle(h, entries, ec, matches);
  ::CloseHandle(h);
  for (ListedEntry& entry : entries) names.push_back(std::move(entry.name));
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
// renamed file's handle puts its new name on the disk with its metadata,
// through the file system's log, which holds every rename before it.
void sync_after_rename(File& file, const std::string&, std::error_code& ec) { file.sync(ec); }

// Windows flushes no more than one file at a time to a process without
// the volume's rights.
std::vector<std::error_code> sync_files(const std::vector<File*>& files) {
  std::vector<std::error_code> errors(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) files[i]->sync(errors[i]);
  return errors;
}

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

void pause_milliseconds(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

// The listing tells every entry's kind on Windows.
ListedKind kind_at(const File&, const std::string&) { return ListedKind::kUnknown; }

const char kSeparator = '\\';

std::string without_trailing_separators(std::string path) {
  // "C:\" walks as "C:" + "\" + names.
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::error_code not_a_directory() {
  return std::error_code(ERROR_DIRECTORY, std::system_category());
}

std::error_code disk_full() { return std::error_code(ERROR_DISK_FULL, std::system_category()); }

// The system itself compares names without regard to case: a scope keeps no
// listings of its own here.
bool scope_keeps_listings() { return false; }

// Never asked for (scope_keeps_listings).
bool list_held_directory(const File&, const std::string&, std::vector<ListedEntry>&,
                         std::error_code& ec) {
  ec = std::make_error_code(std::errc::not_supported);
  return false;
}

void sync_rename_in_held(File& renamed, const File&, std::error_code& ec) {
  sync_after_rename(renamed, std::string(), ec);
}

}  // namespace platform

}  // namespace quorvine::host
