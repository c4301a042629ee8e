// Directory work on host::File, the same on every platform: replacements
// through a temporary file, copies and appends, listings of regular files,
// deletes by name and the lock of a file. What differs (listing a directory,
// deleting and renaming a name, process ids) is in directory_platform.h.
#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "host/directory.h"
#include "host/directory_platform.h"

namespace quorvine::host {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;
constexpr char kEndMark = 26;

// Copies from `from` to `to`, at most `limit` bytes, stopping before the
// first byte 26 when `stop_at_mark` is set.
bool copy_stream(File& from, File& to, std::uint64_t limit, bool stop_at_mark, std::error_code& ec) {
  std::vector<char> buffer(kCopyBlock);
  while (limit > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, buffer.size()));
    const std::size_t got = from.read(buffer.data(), want, ec);
    if (ec) return false;
    std::size_t keep = got;
    bool at_mark = false;
    if (stop_at_mark) {
      const char* mark = static_cast<const char*>(std::memchr(buffer.data(), kEndMark, got));
      if (mark != nullptr) {
        keep = static_cast<std::size_t>(mark - buffer.data());
        at_mark = true;
      }
    }
    if (to.write(buffer.data(), keep, ec) < keep) {
      if (!ec) ec = platform::disk_full();
      return false;
    }
    if (at_mark || got < want) return true;
    limit -= got;
  }
  return true;
}

// Temporary files are named ".quorvine-<pid>-<n>.tmp".
constexpr std::string_view kTemporaryPrefix = ".quorvine-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_name(unsigned counter) {
  return std::string(kTemporaryPrefix) + std::to_string(platform::process_id()) + "-" +
         std::to_string(counter) + std::string(kTemporarySuffix);
}

// The process id in a temporary name, or 0.
std::uint64_t temporary_owner(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  std::uint64_t pid = 0;
  std::size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 1'000'000'000; ++i) {
    pid = pid * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return (i > 0 && i < name.size() && name[i] == '-') ? pid : 0;
}

// Removes the temporary files that a run killed part way left in
// `directory`: those whose process no longer exists.
void remove_orphaned_temporaries(const std::string& directory) {
  // Once per directory and process: orphans are left by runs that ended
  // before this one looked.
  static std::set<std::string> swept;
  if (!swept.insert(directory).second) return;
  std::error_code ignored;
  const auto orphaned = [](std::string_view name) {
    const std::uint64_t owner = temporary_owner(name);
    return owner > 0 && owner != platform::process_id() && platform::process_is_gone(owner);
  };
  remove_matching(directory, orphaned, ignored);
}

void replace_with_copy(const std::string& source, const std::string& directory,
                       const std::string& name, std::uint64_t limit, Durability durability,
                       std::error_code& ec) {
  File from = File::open_regular_source(source, ec);
  if (!from.is_open()) return;
  Replacement replacement = Replacement::begin(directory, name, ec);
  if (!replacement.is_open()) return;
  if (!copy_stream(from, replacement.file(), limit, false, ec)) return;
  replacement.commit(durability, ec);
}

}  // namespace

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

Replacement Replacement::begin(const std::string& directory, const std::string& name,
                               std::error_code& ec, bool owner_only) {
  static unsigned counter = 0;
  ec.clear();
  Replacement replacement;
  replacement.directory_ = directory;
  replacement.final_path_ = join_path(directory, name);
  const FileKind standing = status_no_follow(replacement.final_path_).kind;
  if (standing == FileKind::kDirectory) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return Replacement();
  }
  if (standing == FileKind::kDevice) {
    ec = std::make_error_code(std::errc::not_supported);
    return Replacement();
  }
  remove_orphaned_temporaries(directory);
  for (int attempt = 0; attempt < 100; ++attempt) {
    replacement.temp_path_ = join_path(directory, temporary_name(counter++));
    replacement.file_ = File::create_exclusive(replacement.temp_path_, ec, owner_only);
    if (replacement.file_.is_open()) return replacement;
    if (ec != std::errc::file_exists) return Replacement();
  }
  return Replacement();
}

Replacement::~Replacement() { abandon(); }

Replacement::Replacement(Replacement&& other) noexcept
    : file_(std::move(other.file_)),
      directory_(std::move(other.directory_)),
      final_path_(std::move(other.final_path_)),
      temp_path_(std::exchange(other.temp_path_, std::string())) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = std::move(other.file_);
    directory_ = std::move(other.directory_);
    final_path_ = std::move(other.final_path_);
    temp_path_ = std::exchange(other.temp_path_, std::string());
  }
  return *this;
}

void Replacement::abandon() {
  file_.close();
  std::error_code ignored;
  if (!temp_path_.empty()) platform::delete_name(temp_path_, ignored);
  temp_path_.clear();
}

void Replacement::commit(Durability durability, std::error_code& ec) {
  ec.clear();
  file_.take_ownership_of(final_path_, ec);
  if (!ec && durability == Durability::kSynced) file_.sync(ec);
  if (!ec) file_.close_checked(ec);
  if (!ec) platform::rename_over(temp_path_, final_path_, directory_, durability, ec);
  if (ec) {
    abandon();
    return;
  }
  temp_path_.clear();
}

void copy_regular_file(const std::string& source, const std::string& destination,
                       std::uint64_t limit, std::error_code& ec) {
  const PathParts parts = split_path(destination);
  replace_with_copy(source, parts.directory, parts.name, limit, Durability::kWorkFile, ec);
}

void replace_atomically(const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec) {
  replace_with_copy(source, directory, name, std::numeric_limits<std::uint64_t>::max(),
                    Durability::kSynced, ec);
}

void write_new_file(const std::string& path, std::string_view bytes, std::error_code& ec) {
  const PathParts parts = split_path(path);
  Replacement replacement = Replacement::begin(parts.directory, parts.name, ec);
  if (!replacement.is_open()) return;
  if (replacement.file().write(bytes.data(), bytes.size(), ec) < bytes.size()) {
    if (!ec) ec = platform::disk_full();
    return;
  }
  replacement.commit(Durability::kWorkFile, ec);
}

void append_file(const std::string& source, const std::string& destination, AppendUntil until,
                 std::error_code& ec) {
  File from = File::open_regular_source(source, ec);
  if (!from.is_open()) return;
  // The length now, so that a source that is the destination (or grows
  // meanwhile) is copied once and not until the disk is full.
  const std::uint64_t length = from.size(ec);
  if (ec) return;
  File to = File::open(destination, Access::kAppend, true, ec);
  if (!to.is_open()) return;
  if (!copy_stream(from, to, length, until == AppendUntil::kFirstEndMark, ec)) return;
  to.close_checked(ec);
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

HeldLock HeldLock::lock_file(const std::string& path, std::error_code& ec) {
  // Created when missing, as the first record would create it anyway.
  File file = File::open(path, Access::kRead, true, ec);
  if (!file.is_open()) return HeldLock();
  if (file.status().kind != FileKind::kRegular) {
    ec = std::make_error_code(std::errc::not_supported);
    return HeldLock();
  }
  file.lock_exclusive(true, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file));
}

}  // namespace quorvine::host
