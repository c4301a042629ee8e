#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      std::error_code ec = last_error();
      ::close(fd);
      if (calls_.trouble) calls_.trouble(path, ec);
      return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    int dir_fd = ::dirfd(dir);
    for (const std::string& name : names) {
      std::string child = path + "/" + name;
      struct stat child_st {};
      if (::fstatat(dir_fd, name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(child_st.st_mode)) {
        if (calls_.wanted && calls_.wanted(name) && calls_.found) calls_.found(child);
      } else if (S_ISDIR(child_st.st_mode)) {
        if (depth >= kMaxWalkDepth) {
          if (calls_.trouble)
            calls_.trouble(child, std::make_error_code(std::errc::filename_too_long));
          continue;
        }
        int child_fd = ::openat(dir_fd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (child_fd < 0) {
          if (calls_.trouble) calls_.trouble(child, last_error());
          continue;
        }
        directory(child_fd, child, depth + 1);
      }
    }
    ::closedir(dir);
  }

 private:
  const TreeWalkCalls& calls_;
  std::set<std::pair<dev_t, ino_t>> seen_;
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
