// What the store's view of held directories (store/name_scope.h) asks of
// each platform: the resolution of names (file_system_*.cc), whether it
// keeps listings at all, the listing of a held directory and the sync of a
// rename through the directory's lock (directory_*.cc).
#ifndef QUORVINE_HOST_NAME_SCOPE_PLATFORM_H_
#define QUORVINE_HOST_NAME_SCOPE_PLATFORM_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/directory_platform.h"
#include "host/file_system.h"
#include "host/held_names.h"

namespace quorvine::host::platform {

// The resolution of resolve_path (file_system.h), asking `scope` (may be
// null) about the directories it holds; and the host directory in which the
// last component of `name` is looked up, without looking at that component.
ResolvedName resolve_name(std::string_view name, HeldNames* scope);
std::string resolve_directory_of(std::string_view name, HeldNames* scope);

// full_path_length (file_system.h), with the current directory's length
// asked once and kept in `current` where the platform must ask for it.
std::size_t full_path_length(const std::string& path, std::optional<std::size_t>& current);

// True where the run's case-insensitive lookups are the host layer's own
// (POSIX): only there does a scope keep listings.
bool scope_keeps_listings();

// Appends the entries of the held directory `path` but "." and "..", read
// through `held`, its lock's handle, which has not been read before. False
// with `ec` set when it cannot be read.
bool list_held_directory(const File& held, const std::string& path,
                         std::vector<ListedEntry>& entries, std::error_code& ec);

// Forces the rename that has just given `renamed` its name in the directory
// `held` locks to the disk, as sync_after_rename does.
void sync_rename_in_held(File& renamed, const File& held, std::error_code& ec);

}  // namespace quorvine::host::platform

#endif  // QUORVINE_HOST_NAME_SCOPE_PLATFORM_H_
