// Walking a directory tree the way an upload area must be walked: symlinks
// are never followed (to files or to directories), only regular files are
// reported, nothing but directories and the wanted files is ever opened, so
// a FIFO or a device cannot hang the walk, and a directory met twice (a
// bind mount looping back) is not entered again. Every directory and file is
// opened inside the directory the walk has open, never again by its path: a
// directory renamed or swapped for a link while the walk is in it changes
// nothing the walk reads.
#ifndef QUORVINE_STORE_TREE_WALK_H_
#define QUORVINE_STORE_TREE_WALK_H_

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/file_system.h"

namespace quorvine::store {

// How deep below the root the walk goes; a deeper directory is reported as
// trouble (each level holds one open directory).
inline constexpr int kMaxWalkDepth = 128;

struct TreeWalkCalls {
  // Whether a regular file of this name is wanted.
  std::function<bool(std::string_view name)> wanted;
  // A wanted regular file, by its path (root, then the names, each after the
  // host's separator), in byte order of the names within each directory,
  // and open for reading. When it could not be opened, `file` is not open
  // and `ec` says why (not_supported or too_many_symbolic_link_levels: it
  // is no regular file any more). `status` is the open file's, as its open
  // saw it.
  std::function<void(const std::string& path, host::File& file, const host::FileStatus& status,
                     std::error_code ec)>
      found;
  // A directory below the root that could not be read (or lies too deep).
  std::function<void(const std::string& path, std::error_code ec)> trouble;
  // May be empty. A directory entered (the first time the walk meets it),
  // before anything in it is reported, and left, after.
  std::function<void(const host::FileIdentity& directory)> entered;
  std::function<void()> left;
  // May be empty. Offered each directory below the root once it is open
  // (`depth` levels below the root): true takes it out of the walk (the
  // caller walks it, see walk_open_directory), false lets the walk enter it.
  std::function<bool(host::File& directory, const std::string& path, int depth)> take;
};

// Walks the directory `root` (a symlink given as the root itself is
// followed). Returns false with `ec` set when the root cannot be opened as a
// directory; nothing is called then. What a call throws ends the walk, every
// directory it had open closed.
bool walk_tree(const std::string& root, const TreeWalkCalls& calls, std::error_code& ec);

// Walks the open directory `directory` at `path`, `depth` levels below the
// root of a walk, as walk_tree walks a directory it has opened there (one
// that `take` took). A walk of its own: it knows no directory met before.
void walk_open_directory(const host::File& directory, const std::string& path, int depth,
                         const TreeWalkCalls& calls);

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_TREE_WALK_H_
