// The tree walk on Windows. A reparse point (a symbolic link, a junction, a
// mount point) is the link the walk never follows: it is recognised in the
// listing and again on the handle of every directory opened, which is opened
// relative to its parent's handle with FILE_OPEN_REPARSE_POINT, so a name
// swapped for a junction between the listing and the open is not entered.
// Files are never opened at all; a directory is known by its volume serial
// number and file index and entered once.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "host/tree_walk.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code system_error(DWORD e) {
  return std::error_code(static_cast<int>(e), std::system_category());
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

struct Entry {
  std::string name;
  std::wstring wide;
  DWORD attributes = 0;
  friend bool operator<(const Entry& a, const Entry& b) { return a.name < b.name; }
};

// The entries of the open directory `h` but "." and "..".
bool list(HANDLE h, std::vector<Entry>& entries, std::error_code& ec) {
  alignas(8) unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS info_class = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(h, info_class, buffer, sizeof buffer)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_NO_MORE_FILES) return true;
      ec = system_error(e);
      return false;
    }
    info_class = FileFullDirectoryInfo;
    for (unsigned char* p = buffer;;) {
      const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
      std::wstring wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (wide != L"." && wide != L"..") {
        entries.push_back(Entry{narrow(wide), std::move(wide), info->FileAttributes});
      }
      if (info->NextEntryOffset == 0) break;
      p += info->NextEntryOffset;
    }
  }
}

// Opens the directory `name` inside the open directory `parent`, the name
// itself even when it is a reparse point.
HANDLE open_child_directory(HANDLE parent, const std::wstring& name, std::error_code& ec) {
  UNICODE_STRING unicode{};
  unicode.Buffer = const_cast<PWSTR>(name.c_str());
  unicode.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &h, kListAccess, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
          FILE_OPEN_FOR_BACKUP_INTENT,
      nullptr, 0);
  if (status < 0) {
    ec = system_error(::RtlNtStatusToDosError(status));
    return nullptr;
  }
  return h;
}

class TreeWalk {
 public:
  explicit TreeWalk(const TreeWalkCalls& calls) : calls_(calls) {}

  // Walks the open directory `h` (taken over and closed) at `path`.
  void directory(HANDLE h, const std::string& path, int depth) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !seen_.emplace(info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow)
             .second) {
      ::CloseHandle(h);
      return;
    }
    std::vector<Entry> entries;
    std::error_code ec;
    if (!list(h, entries, ec)) {
      ::CloseHandle(h);
      if (calls_.trouble) calls_.trouble(path, ec);
      return;
    }
    std::sort(entries.begin(), entries.end());
    for (const Entry& entry : entries) {
      if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      std::string child = path + "\\" + entry.name;
      if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (calls_.wanted && calls_.wanted(entry.name) && calls_.found) calls_.found(child);
        continue;
      }
      if (depth >= kMaxWalkDepth) {
        if (calls_.trouble) calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
        continue;
      }
      HANDLE child_handle = open_child_directory(h, entry.wide, ec);
      if (child_handle == nullptr) {
        if (calls_.trouble) calls_.trouble(child, ec);
        continue;
      }
      directory(child_handle, child, depth + 1);
    }
    ::CloseHandle(h);
  }

 private:
  const TreeWalkCalls& calls_;
  std::set<std::pair<DWORD, std::uint64_t>> seen_;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec) {
  ec.clear();
  std::optional<std::wstring> wide = widen(root);
  if (!wide || wide->empty()) {
    ec = system_error(ERROR_INVALID_NAME);
    return false;
  }
  HANDLE h = ::CreateFileW(wide->c_str(), kListAccess, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = system_error(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    ec = system_error(ERROR_DIRECTORY);
    return false;
  }
  std::string path = root;
  // Without its trailing separators: "C:\" walks as "C:" + "\" + names.
  while (!path.empty() && is_separator(path.back())) path.pop_back();
  TreeWalk(calls).directory(h, path, 0);
  return true;
}

}  // namespace quorvine::host
