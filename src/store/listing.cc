// The names in a directory, the same on every platform; the listing and the
// delete themselves are the platform's (directory_platform.h).
#include "store/listing.h"

#include <string>
#include <vector>

#include "host/directory_platform.h"
#include "store/name_scope.h"

namespace quorvine::store {

namespace platform = host::platform;
using host::FileKind;
using host::join_path;
using host::status_no_follow;

namespace {

// The names in `directory` that satisfy `matches`, in byte order, each with
// its kind where `names` knows it.
std::vector<NameScope::Listed> listed_names(const std::string& directory,
                                            const std::function<bool(std::string_view)>& matches,
                                            std::error_code& ec, NameScope* names) {
  ec.clear();
  if (names != nullptr) {
    if (auto held = names->names_in(directory, matches)) return std::move(*held);
  }
  std::vector<NameScope::Listed> listed;
  for (std::string& name : platform::names_in(directory, matches, ec)) {
    listed.push_back(NameScope::Listed{std::move(name), std::nullopt});
  }
  return listed;
}

FileKind kind_of(const std::string& path, const std::optional<FileKind>& known) {
  return known ? *known : status_no_follow(path).kind;
}

}  // namespace

std::vector<std::string> list_regular_files(const std::string& directory,
                                            const std::function<bool(std::string_view)>& matches,
                                            std::error_code& ec, NameScope* names) {
  std::vector<std::string> regular;
  for (NameScope::Listed& listed : listed_names(directory, matches, ec, names)) {
    if (kind_of(join_path(directory, listed.name), listed.kind) == FileKind::kRegular) {
      regular.push_back(std::move(listed.name));
    }
  }
  return regular;
}

void remove_file(const std::string& path, std::error_code& ec, NameScope* names) {
  ec.clear();
  if (names != nullptr && names->known_kind(path) == FileKind::kMissing) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);  // as the delete would say
    return;
  }
  const bool deleted = platform::delete_name(path, ec);
  if (names != nullptr && (deleted || ec == std::errc::no_such_file_or_directory)) {
    names->note_absent(path);
  }
}

void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches, std::error_code& ec,
                     NameScope* names) {
  std::vector<NameScope::Listed> listed = listed_names(directory, matches, ec, names);
  if (ec) return;
  for (const NameScope::Listed& entry : listed) {
    const std::string path = join_path(directory, entry.name);
    const FileKind kind = kind_of(path, entry.kind);
    if (kind != FileKind::kRegular && kind != FileKind::kSymlink) continue;  // or gone meanwhile
    std::error_code failed;
    if (platform::delete_name(path, failed)) {
      if (names != nullptr) names->note_absent(path);
    } else if (!ec) {
      ec = failed;
    }
  }
}

}  // namespace quorvine::store
