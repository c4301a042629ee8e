// What the portable directory work (directory.cc) asks of each platform's
// directory_*.cc: listing names, deleting a name, the rename that puts a
// replacement in place, and process ids for the temporary files' names.
// Internal to the host layer.
#ifndef QUORVINE_HOST_DIRECTORY_PLATFORM_H_
#define QUORVINE_HOST_DIRECTORY_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/directory.h"

namespace quorvine::host::platform {

// The names in `directory` ("" is the current one) that satisfy `matches`,
// in byte order, "." and ".." left out.
std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec);

// Deletes the name `path` (a file or a link, not what it leads to).
bool delete_name(const std::string& path, std::error_code& ec);

// Renames the closed file `from` over `to`, both in `directory`; with
// kSynced the new entry is on the disk when it returns.
void rename_over(const std::string& from, const std::string& to, const std::string& directory,
                 Durability durability, std::error_code& ec);

std::uint64_t process_id();

// True only when no process `pid` runs any more (when in doubt, false).
bool process_is_gone(std::uint64_t pid);

// The code of a write that stopped short without one of its own.
std::error_code disk_full();

}  // namespace quorvine::host::platform

#endif  // QUORVINE_HOST_DIRECTORY_PLATFORM_H_
