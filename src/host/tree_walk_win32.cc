// The tree walk on Windows. A link (a symbolic link, a junction or mount
// point: a reparse point whose tag is a name surrogate) is never followed:
// it is recognised in the listing by its tag and again on the handle of
// every directory and file opened, which is opened relative to its parent's
// handle with the reparse point itself, so a name swapped for a junction
// between the listing and the open is not entered. Other reparse points
// (deduplicated, cloud placeholder, compressed files) are files as any
// other. A directory is known by its volume serial number and file index and
// entered once.
#include <windows.h>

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

// As file_system_win32.cc tells a link.
bool is_link_tag(DWORD tag) { return (tag & 0x20000000u) != 0; }

struct Entry {
  std::string name;
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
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
      const std::wstring wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (wide != L"." && wide != L"..") {
        // For a reparse point the listing gives its tag in place of the
        // extended attributes' size.
        const DWORD tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
        entries.push_back(Entry{narrow(wide), info->FileAttributes, tag});
      }
      if (info->NextEntryOffset == 0) break;
      p += info->NextEntryOffset;
    }
  }
}

class TreeWalk {
 public:
  explicit TreeWalk(const TreeWalkCalls& calls) : calls_(calls) {}

  // Walks the open directory `directory` at `path`.
  void directory(const File& directory, const std::string& path, int depth) {
    const FileStatus status = directory.status();
    if (status.kind != FileKind::kDirectory ||
        !seen_.emplace(status.identity.device, status.identity.inode).second) {
      return;
    }
    std::vector<Entry> entries;
    std::error_code ec;
    if (!list(reinterpret_cast<HANDLE>(directory.native()), entries, ec)) {
      if (calls_.trouble) calls_.trouble(path, ec);
      return;
    }
    std::sort(entries.begin(), entries.end());
    for (const Entry& entry : entries) {
      if (is_link_tag(entry.reparse_tag)) continue;
      const std::string child = path + "\\" + entry.name;
      if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!calls_.wanted || !calls_.wanted(entry.name) || !calls_.found) continue;
        File file = File::open_regular_at(directory, entry.name, ec);
        calls_.found(child, file, ec);
        continue;
      }
      if (depth >= kMaxWalkDepth) {
        if (calls_.trouble) calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
        continue;
      }
      const File child_directory = File::open_directory_at(directory, entry.name, ec);
      if (!child_directory.is_open()) {
        // A link put there since the listing is passed over as one listed.
        if (ec != std::errc::too_many_symbolic_link_levels && calls_.trouble) {
          calls_.trouble(child, ec);
        }
        continue;
      }
      this->directory(child_directory, child, depth + 1);
    }
  }

 private:
  const TreeWalkCalls& calls_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec) {
  ec.clear();
  const File directory = File::open_directory(root, ec);
  if (!directory.is_open()) {
    if (!ec) ec = system_error(ERROR_DIRECTORY);
    return false;
  }
  std::string path = root;
  // Without its trailing separators: "C:\" walks as "C:" + "\" + names.
  while (!path.empty() && is_separator(path.back())) path.pop_back();
  TreeWalk(calls).directory(directory, path, 0);
  return true;
}

}  // namespace quorvine::host
