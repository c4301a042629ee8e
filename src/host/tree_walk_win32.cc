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

#include "host/directory_platform.h"
#include "host/tree_walk.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code system_error(DWORD e) {
  return std::error_code(static_cast<int>(e), std::system_category());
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
    std::vector<platform::ListedEntry> entries;
    std::error_code ec;
    if (!platform::list_directory(directory, entries, ec)) {
      if (calls_.trouble) calls_.trouble(path, ec);
      return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::ListedEntry& a, const platform::ListedEntry& b) {
                return a.name < b.name;
              });
    for (const platform::ListedEntry& entry : entries) {
      if (entry.kind == platform::ListedKind::kLink) continue;
      const std::string child = path + "\\" + entry.name;
      if (entry.kind != platform::ListedKind::kDirectory) {
        if (!calls_.wanted || !calls_.wanted(entry.name) || !calls_.found) continue;
        File file = File::open_regular_at(directory, entry.name, ec);
        calls_.found(child, file, ec);
        continue;
      }
      if (depth >= kMaxWalkDepth) {
        if (calls_.trouble)
          calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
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
