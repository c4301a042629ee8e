#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "host/tree_walk.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

class TreeWalk {
 public:
  explicit TreeWalk(const TreeWalkCalls& calls) : calls_(calls) {}

  // Walks the open directory `directory` at `path`.
  void directory(const File& directory, const std::string& path, int depth) {
    const int fd = static_cast<int>(directory.native());
    const FileStatus status = directory.status();
    if (status.kind != FileKind::kDirectory || !seen_.insert(status.identity).second) return;
    // The entries are read straight from the descriptor (no DIR stream,
    // which would look at the descriptor again); the entry's type as the
    // directory gives it spares a stat of each entry, and where the file
    // system does not give it, the entry is looked at.
    std::vector<std::pair<std::string, unsigned char>> entries;
    if (!read_entries(fd, entries)) {
      if (calls_.trouble) calls_.trouble(path, last_error());
      return;
    }
    std::sort(entries.begin(), entries.end());
    for (auto& [name, type] : entries) {
      if (type == DT_UNKNOWN) {
        struct stat child_st {};
        if (::fstatat(fd, name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(child_st.st_mode) ? DT_REG : S_ISDIR(child_st.st_mode) ? DT_DIR : DT_LNK;
      }
      const std::string child = path + "/" + name;
      std::error_code ec;
      if (type == DT_REG) {
        if (!calls_.wanted || !calls_.wanted(name) || !calls_.found) continue;
        File file = File::open_regular_at(directory, name, ec);
        calls_.found(child, file, ec);
      } else if (type == DT_DIR) {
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
  // Every entry of the directory open at `fd` but "." and "..", with its
  // type (DT_UNKNOWN where the file system tells none). False with errno set
  // when the directory cannot be read.
  bool read_entries(int fd, std::vector<std::pair<std::string, unsigned char>>& entries) {
    for (;;) {
      const ssize_t size = ::getdents64(fd, buffer_.data(), buffer_.size());
      if (size < 0 && errno == EINTR) continue;
      if (size < 0) return false;
      if (size == 0) return true;
      for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
        at += entry->d_reclen;
      }
    }
  }

  struct IdentityOrder {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const {
      return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    }
  };

  const TreeWalkCalls& calls_;
  std::set<FileIdentity, IdentityOrder> seen_;
  // Filled by getdents64; aligned for the records it holds.
  alignas(dirent64) std::array<char, 32 * 1024> buffer_{};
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
