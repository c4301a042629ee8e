// What the portable directory work (listing.cc here; the store's
// replacement, locks' protocols and tree walk) asks of each platform's
// directory_*.cc: the one listing of a directory, what stands at a name,
// deleting a name, forcing new files and a rename to the disk, pauses, and
// the process id for the temporary files' names.
#ifndef QUORVINE_HOST_DIRECTORY_PLATFORM_H_
#define QUORVINE_HOST_DIRECTORY_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host::platform {

// What a listing tells of an entry: kUnknown where the file system tells
// nothing (POSIX); kLink a symlink, or on Windows a link's reparse point.
enum class ListedKind { kUnknown, kRegular, kDirectory, kLink, kOther };

struct ListedEntry {
  std::string name;
  ListedKind kind = ListedKind::kUnknown;
};

// Appends the entries of the open directory `directory` but "." and ".."
// (and, with `keep` given, but those whose names it refuses), in the order
// the system gives them. False with `ec` set when it cannot be read. The one
// listing of a directory on each platform.
bool list_directory(const File& directory, std::vector<ListedEntry>& entries, std::error_code& ec,
                    const std::function<bool(std::string_view)>& keep = {});

// What stands at `name` in the open `directory`, looked at without following
// a link (kUnknown when it cannot be looked at). The listing's kind, where
// the file system gives none.
ListedKind kind_at(const File& directory, const std::string& name);

// The separator a path is built with, and `path` without the separators at
// its end (a root of one keeps it on POSIX: "/").
extern const char kSeparator;
std::string without_trailing_separators(std::string path);

// What a directory's open that gave no code of its own failed with.
std::error_code not_a_directory();

// The names in `directory` ("" is the current one) that satisfy `matches`,
// in byte order, "." and ".." left out.
std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec);

// Deletes the name `path` (a file or a link, not what it leads to).
bool delete_name(const std::string& path, std::error_code& ec);

// Forces the renames that have given names in `directory`, the last of
// them the open `file`'s, to the disk.
void sync_after_rename(File& file, const std::string& directory, std::error_code& ec);

// Forces the bytes of every file of `files` (open for writing, not yet
// renamed) to the disk with as few forced writes as the platform allows;
// returns each file's failure, in order.
std::vector<std::error_code> sync_files(const std::vector<File*>& files);

std::uint64_t process_id();

// Sleeps for `ms` milliseconds.
void pause_milliseconds(int ms);

// The code of a write that stopped short without one of its own.
std::error_code disk_full();

}  // namespace quorvine::host::platform

#endif  // QUORVINE_HOST_DIRECTORY_PLATFORM_H_
