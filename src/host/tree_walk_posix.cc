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

  // Walks the open directory `fd` (taken over and closed) at `path`.
  void directory(int fd, const std::string& path, int depth) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !seen_.emplace(st.st_dev, st.st_ino).second) {
      ::close(fd);
      return;
    }
    // The entries are read straight from the descriptor (no DIR stream,
    // which would look at the descriptor again); the entry's type as the
    // directory gives it spares a stat of each entry, and where the file
    // system does not give it, the entry is looked at.
    std::vector<std::pair<std::string, unsigned char>> entries;
    if (!read_entries(fd, entries)) {
      std::error_code ec = last_error();
      ::close(fd);
      if (calls_.trouble) calls_.trouble(path, ec);
      return;
    }
    std::sort(entries.begin(), entries.end());
    const int dir_fd = fd;
    for (auto& [name, type] : entries) {
      if (type == DT_UNKNOWN) {
        struct stat child_st {};
        if (::fstatat(dir_fd, name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(child_st.st_mode) ? DT_REG : S_ISDIR(child_st.st_mode) ? DT_DIR : DT_LNK;
      }
      std::string child = path + "/" + name;
      if (type == DT_REG) {
        if (calls_.wanted && calls_.wanted(name) && calls_.found) calls_.found(child);
      } else if (type == DT_DIR) {
        if (depth >= kMaxWalkDepth) {
          if (calls_.trouble)
            calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
          continue;
        }
        // O_DIRECTORY and O_NOFOLLOW: whatever stands at the name now, only
        // a directory is opened.
        int child_fd = ::openat(dir_fd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (child_fd < 0) {
          if (calls_.trouble) calls_.trouble(child, last_error());
          continue;
        }
        directory(child_fd, child, depth + 1);
      }
    }
    ::close(fd);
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


  const TreeWalkCalls& calls_;
  std::set<std::pair<dev_t, ino_t>> seen_;
  // Filled by getdents64; aligned for the records it holds.
  alignas(dirent64) std::array<char, 32 * 1024> buffer_{};
};

}  // namespace

bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec) {
  ec.clear();
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return false;
  }
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  TreeWalk(calls).directory(fd, path, 0);
  return true;
}

}  // namespace quorvine::host
