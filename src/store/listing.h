// The regular files among a directory's names, and deleting names, asking
// the run's scope where it holds the directory.
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code (as file_system.h: generic on POSIX, the
// system's own codes on Windows); nothing here throws.
#ifndef QUORVINE_STORE_LISTING_H_
#define QUORVINE_STORE_LISTING_H_

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::store {

class NameScope;

// `names`, where given, is the run's scope (name_scope.h): it answers
// for the directories it holds and is told of every name deleted there.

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

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_LISTING_H_
