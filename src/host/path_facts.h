// Looking at paths without touching them: what stands at a name, whether the
// process could read or write it, where it really is. Nothing here creates,
// changes or deletes anything, and nothing blocks (a FIFO is never opened).
#ifndef QUORVINE_HOST_PATH_FACTS_H_
#define QUORVINE_HOST_PATH_FACTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

#include "host/file_system.h"

namespace quorvine::host {

enum class Kind { kMissing, kRegular, kDirectory, kNullDevice, kOther };

// What stands at a path, symlinks followed as an open follows them.
struct PathFacts {
  Kind kind = Kind::kMissing;
  // The process's effective user could open it for reading, respectively
  // writing (a directory: list it, respectively create names in it).
  bool readable = false;
  bool writable = false;
  FileIdentity identity;
  // When the process may not write it but its group may, and the process is
  // not in that group (POSIX): the group's name, and whether the process's
  // user is in the group by the group database all the same (it joined
  // after the process started, which then lacks the group).
  std::string writing_group;
  bool joined_later = false;
  // The absolute path with every symlink resolved; for a missing path, its
  // existing directory resolved and the rest as given.
  std::string absolute;
};

PathFacts probe_path(const std::string& path);

// The bytes of the regular file at `path`, at most `limit` of them (`cut` is
// set when there were more). Anything but a regular file gives nullopt with
// `ec` set, without waiting (a FIFO is opened non-blocking and never read).
// With `follow_links` false, a symlink at `path` itself is refused.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit, bool& cut,
                                             std::error_code& ec, bool follow_links = true);

// The same bounded read of the regular file open as `file`; `status`, when
// the caller has it, is what the file's open saw.
std::optional<std::string> read_open_file(File& file, std::size_t limit, bool& cut,
                                          std::error_code& ec);
std::optional<std::string> read_open_file(File& file, const FileStatus& status, std::size_t limit,
                                          bool& cut, std::error_code& ec);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_PATH_FACTS_H_
