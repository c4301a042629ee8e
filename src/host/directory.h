// Directory work on host paths: listing, copying, appending and deleting
// whole files. Every function takes paths that resolve_path has already
// mapped and reports failure through std::error_code (generic category);
// nothing here throws.
//
// A file that is read as a description (a copy's source, an append's source)
// must be a regular file standing at that name itself: a symlink is never
// followed, and a FIFO or a device is refused without blocking. So a
// FILE_ID.DIZ planted by an upload as a link to some other file, or as a
// FIFO, brings nothing from outside into the run and cannot hang it.
//
// A destination that is replaced is replaced whole: the new bytes go into a
// temporary file in the destination's directory, which is then renamed over
// the name. A crash or a full disk leaves the old file or the new one, never
// a torn one, and no temporary file is left behind on failure. A symlink at
// the destination is replaced, not followed.
#ifndef QUORVINE_HOST_DIRECTORY_H_
#define QUORVINE_HOST_DIRECTORY_H_

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/file_system.h"

namespace quorvine::host {

// A host path cut at its last slash. "a/b/c" gives {"a/b", "c"}; a path
// without a slash lies in "."; "/c" lies in "/".
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts split_path(const std::string& path);

// The identity of the directory `path` (a symlink to a directory counts as
// that directory). A missing path, or one that is not a directory, sets `ec`
// and gives a zero identity.
FileIdentity identity_of_directory(const std::string& path, std::error_code& ec);

// True when `path` itself is a regular file (a symlink to one is not).
bool is_regular_file_no_follow(const std::string& path);

// Copies the bytes of the regular file `source` (not followed) over the file
// `destination`, replacing it as a whole. On failure `destination` is as it
// was. Meant for work files: the copy is not forced to disk.
void copy_regular_file(const std::string& source, const std::string& destination,
                       std::error_code& ec);

// Puts a copy of the regular file `source` (not followed) in place of
// `name` in `directory`, created when missing. On failure the old file at that
// name is untouched and no temporary file remains. A directory standing at
// the name is not replaced (ec is set). The new bytes reach the disk before
// they take the name.
void replace_atomically(const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec);

// Makes `path` a file holding exactly `bytes`, replacing whatever file (or
// symlink) stands there as a whole. A work file: not forced to disk.
void write_new_file(const std::string& path, std::string_view bytes, std::error_code& ec);

// Appends every byte of the regular file `source` (not followed) at the end
// of `destination`, which is followed when it is a symlink and created when
// missing. When `source` cannot be read, `destination` is not touched (not
// even created). A failure part way (a full disk) leaves what was written.
void append_file(const std::string& source, const std::string& destination, std::error_code& ec);

// Deletes the name `path`: a file, a symlink (not its target), a FIFO. A
// directory is not removed (ec is set).
void remove_file(const std::string& path, std::error_code& ec);

// Deletes every regular file and symlink in `directory` whose name satisfies
// `matches`; directories and other kinds of file are left alone. Goes on past
// a name that cannot be deleted; `ec` holds the first failure.
void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches,
                     std::error_code& ec);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_DIRECTORY_H_
