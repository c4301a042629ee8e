// The names in a directory: what stands at them, the regular files among
// them, and deleting them.
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code (as file_system.h: generic on POSIX, the
// system's own codes on Windows); nothing here throws.
#ifndef QUORVINE_HOST_LISTING_H_
#define QUORVINE_HOST_LISTING_H_

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host {

class NameScope;

// `names`, where given, is the run's scope (see replacement.h): it answers
// for the directories it holds and is told of every name deleted there.

// The identity of the directory `path` (a symlink to a directory counts as
// that directory). A missing path, or one that is not a directory, sets `ec`
// and gives a zero identity.
FileIdentity identity_of_directory(const std::string& path, std::error_code& ec);

// True when `path` itself is a regular file (a symlink to one is not).
bool is_regular_file_no_follow(const std::string& path);

// The names of the regular files (not symlinks, directories, FIFOs or
// devices) in `directory` that satisfy `matches`, in byte order.
std::vector<std::string> list_regular_files(const std::string& directory,
                                            const std::function<bool(std::string_view)>& matches,
                                            std::error_code& ec, NameScope* names = nullptr);

// Deletes the name `path`: a file, a symlink (not its target), a FIFO. A
// directory is not removed (ec is set).
void remove_file(const std::string& path, std::error_code& ec, NameScope* names = nullptr);

// Deletes every regular file and symlink in `directory` whose name satisfies
// `matches`; directories and other kinds of file are left alone. Goes on past
// a name that cannot be deleted; `ec` holds the first failure.
void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches, std::error_code& ec,
                     NameScope* names = nullptr);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_LISTING_H_
