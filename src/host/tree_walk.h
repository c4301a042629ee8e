// Walking a directory tree the way an upload area must be walked: symlinks
// are never followed (to files or to directories), only regular files are
// reported, nothing but directories is ever opened, so a FIFO or a device
// cannot hang the walk, and a directory met twice (a bind mount looping back)
// is not entered again.
#ifndef QUORVINE_HOST_TREE_WALK_H_
#define QUORVINE_HOST_TREE_WALK_H_

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvine::host {

// How deep below the root the walk goes; a deeper directory is reported as
// trouble (each level holds one open directory).
inline constexpr int kMaxWalkDepth = 128;

struct TreeWalkCalls {
  // Whether a regular file of this name is wanted.
  std::function<bool(std::string_view name)> wanted;
  // A wanted regular file, by its path (root, then the names, each after the
  // host's separator), in byte order of the names within each directory.
  std::function<void(const std::string& path)> found;
  // A directory below the root that could not be read (or lies too deep).
  std::function<void(const std::string& path, std::error_code ec)> trouble;
};

// Walks the directory `root` (a symlink given as the root itself is
// followed). Returns false with `ec` set when the root cannot be opened as a
// directory; nothing is called then.
bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_TREE_WALK_H_
