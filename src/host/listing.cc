// The names in a directory, the same on every platform; the listing and the
// delete themselves are the platform's (directory_platform.h).
#include "host/listing.h"

#include <string>
#include <vector>

#include "host/directory_platform.h"

namespace quorvine::host {

FileIdentity identity_of_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  const FileStatus status = status_followed(path);
  if (status.kind != FileKind::kDirectory) {
    ec = std::make_error_code(status.kind == FileKind::kMissing
                                  ? std::errc::no_such_file_or_directory
                                  : std::errc::not_a_directory);
    return {};
  }
  return status.identity;
}

bool is_regular_file_no_follow(const std::string& path) {
  return status_no_follow(path).kind == FileKind::kRegular;
}

std::vector<std::string> list_regular_files(const std::string& directory,
                                            const std::function<bool(std::string_view)>& matches,
                                            std::error_code& ec) {
  std::vector<std::string> names = platform::names_in(directory, matches, ec);
  std::erase_if(names, [&](const std::string& name) {
    return !is_regular_file_no_follow(join_path(directory, name));
  });
  return names;
}

void remove_file(const std::string& path, std::error_code& ec) {
  ec.clear();
  platform::delete_name(path, ec);
}

void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches,
                     std::error_code& ec) {
  std::vector<std::string> names = platform::names_in(directory, matches, ec);
  if (ec) return;
  for (const std::string& name : names) {
    const std::string path = join_path(directory, name);
    const FileKind kind = status_no_follow(path).kind;
    if (kind != FileKind::kRegular && kind != FileKind::kSymlink) continue;  // or gone meanwhile
    std::error_code failed;
    if (!platform::delete_name(path, failed) && !ec) ec = failed;
  }
}

}  // namespace quorvine::host
