#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "host/directory_platform.h"
#include "host/tree_walk.h"

namespace quorvine::host {
namespace {

class TreeWalk {
 public:
  explicit TreeWalk(const TreeWalkCalls& calls) : calls_(calls) {}

  // Walks the open directory `directory` at `path`.
  void directory(const File& directory, const std::string& path, int depth) {
    const int fd = static_cast<int>(directory.native());
    const FileStatus status = directory.status();
    if (status.kind != FileKind::kDirectory || !seen_.insert(status.identity).second) return;
    // The entry's type as the directory gives it spares a stat of each
    // entry; where the file system does not give it, the entry is looked at.
    std::vector<platform::ListedEntry> entries;
    std::error_code unread;
    if (!platform::list_directory(directory, entries, unread)) {
      if (calls_.trouble) calls_.trouble(path, unread);
      return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::ListedEntry& a, const platform::ListedEntry& b) {
                return a.name < b.name;
              });
    for (auto& [name, kind] : entries) {
      if (kind == platform::ListedKind::kUnknown) {
        struct stat child_st {};
        if (::fstatat(fd, name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = S_ISREG(child_st.st_mode)   ? platform::ListedKind::kRegular
               : S_ISDIR(child_st.st_mode) ? platform::ListedKind::kDirectory
                                           : platform::ListedKind::kLink;
      }
      const std::string child = path + "/" + name;
      std::error_code ec;
      if (kind == platform::ListedKind::kRegular) {
        if (!calls_.wanted || !calls_.wanted(name) || !calls_.found) continue;
        File file = File::open_regular_at(directory, name, ec);
        calls_.found(child, file, ec);
      } else if (kind == platform::ListedKind::kDirectory) {
        if (depth >= kMaxWalkDepth) {
          if (calls_.trouble)
            calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
          continue;
        }
        // Whatever stands at the name now, only a directory is opened.
        const File child_directory = File::open_directory_at(directory, name, ec);
        if (!child_directory.is_open()) {
          if (calls_.trouble) calls_.trouble(child, ec);
          continue;
        }
        this->directory(child_directory, child, depth + 1);
      }
    }
  }

 private:
  struct IdentityOrder {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const {
      return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    }
  };

  const TreeWalkCalls& calls_;
  std::set<FileIdentity, IdentityOrder> seen_;
};

}  // namespace

bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec) {
  ec.clear();
  const File directory = File::open_directory(root, ec);
  if (!directory.is_open()) return false;
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  TreeWalk(calls).directory(directory, path, 0);
  return true;
}

}  // namespace quorvine::host
