// The tree walk, the same on every platform over the host's listing and its
// opens relative to an open directory (directory_platform.h). What the
// listing calls a link is passed over; so is a directory that is a link, or
// no directory, by the time it is opened (the open refuses it), so one
// swapped for a link between the listing and the open is not entered and is
// no trouble. A child directory that fails to open otherwise is trouble. A directory is
// known by its identity and entered once.
#include "store/tree_walk.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "host/directory_platform.h"

namespace quorvine::store {
namespace {

namespace platform = host::platform;
using host::File;
using host::FileKind;
using host::FileStatus;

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
    if (calls_.entered) calls_.entered(status.identity);
    walk_entries(directory, path, depth);
    if (calls_.left) calls_.left();
  }

 private:
  void walk_entries(const File& directory, const std::string& path, int depth) {
    std::vector<platform::ListedEntry> entries;
    std::error_code unread;
    if (!platform::list_directory(directory, entries, unread)) {
      trouble(path, unread);
      return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::ListedEntry& a, const platform::ListedEntry& b) {
                return a.name < b.name;
              });
    for (const platform::ListedEntry& entry : entries) {
      // The entry's kind as the listing gives it spares a look at each
      // entry; where the file system does not give it, the entry is looked at.
      const platform::ListedKind kind = entry.kind == platform::ListedKind::kUnknown
                                            ? platform::kind_at(directory, entry.name)
                                            : entry.kind;
      const std::string child = path + platform::kSeparator + entry.name;
      if (kind == platform::ListedKind::kRegular) {
        file(directory, entry.name, child);
      } else if (kind == platform::ListedKind::kDirectory) {
        child_directory(directory, entry.name, child, depth);
      }
    }
  }

  void trouble(const std::string& path, std::error_code ec) const {
    if (calls_.trouble) calls_.trouble(path, ec);
  }

  void file(const File& directory, const std::string& name, const std::string& path) const {
    if (!calls_.wanted || !calls_.wanted(name) || !calls_.found) return;
    std::error_code ec;
    host::FileStatus status;
    File file = File::open_regular_at(directory, name, ec, &status);
    calls_.found(path, file, status, ec);
  }

  void child_directory(const File& directory, const std::string& name, const std::string& path,
                       int depth) {
    if (depth >= kMaxWalkDepth) {
      trouble(path, std::make_error_code(std::errc::filename_too_long));
      return;
    }
    // Whatever stands at the name now, only a directory is opened.
    std::error_code ec;
    File child = File::open_directory_at(directory, name, ec);
    if (!child.is_open()) {
      // A link (or anything but a directory) put there since the listing is
      // passed over as a listed one is.
      if (ec != std::errc::too_many_symbolic_link_levels && ec != std::errc::not_a_directory) {
        trouble(path, ec);
      }
      return;
    }
    if (calls_.take && calls_.take(child, path, depth + 1)) return;
    this->directory(child, path, depth + 1);
  }

  const TreeWalkCalls& calls_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace

bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec) {
  ec.clear();
  const File directory = File::open_directory(root, ec);
  if (!directory.is_open()) {
    if (!ec) ec = platform::not_a_directory();
    return false;
  }
  TreeWalk(calls).directory(directory, platform::without_trailing_separators(root), 0);
  return true;
}

void walk_open_directory(const File& directory, const std::string& path, int depth,
                         const TreeWalkCalls& calls) {
  TreeWalk(calls).directory(directory, path, depth);
}

}  // namespace quorvine::store
