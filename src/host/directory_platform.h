// What the portable directory work (directory.cc) asks of each platform's
// directory_*.cc: listing names, deleting a name, forcing a rename to the
// disk, pauses, and the process id for the temporary files' names.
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

// Forces the rename that has just given the open `file` its name in
// `directory` to the disk.
void sync_after_rename(File& file, const std::string& directory, std::error_code& ec);

std::uint64_t process_id();

// Sleeps for `ms` milliseconds.
void pause_milliseconds(int ms);

// The code of a write that stopped short without one of its own.
std::error_code disk_full();

}  // namespace quorvine::host::platform

#endif  // QUORVINE_HOST_DIRECTORY_PLATFORM_H_
