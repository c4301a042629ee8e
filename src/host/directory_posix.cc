// POSIX directory work: whole-file copies through a temporary file and
// rename, appends, listings, deletes and locks, built on host::File.
#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/directory.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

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
      if (!ec) ec = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    if (at_mark || got < want) return true;
    limit -= got;
  }
  return true;
}

// The names in `directory` that satisfy `matches`, in byte order.
std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) {
    ec = last_error();
    return names;
  }
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (matches(name)) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Temporary files are named ".quorvine-<pid>-<n>.tmp".
constexpr std::string_view kTemporaryPrefix = ".quorvine-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_name(unsigned counter) {
  return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(counter) + std::string(kTemporarySuffix);
}

// The process id in a temporary name, or 0.
pid_t temporary_owner(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  pid_t pid = 0;
  std::size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 10'000'000; ++i) {
    pid = pid * 10 + (name[i] - '0');
  }
  return (i > 0 && i < name.size() && name[i] == '-') ? pid : 0;
}

// Removes the temporary files that a run killed part way left in
// `directory`: those whose process no longer exists.
void remove_orphaned_temporaries(const std::string& directory) {
  // Once per directory and process: orphans are left only by runs that
  // ended before this one began.
  static std::set<std::string> swept;
  if (!swept.insert(directory).second) return;
  std::error_code ignored;
  const auto orphaned = [](std::string_view name) {
    const pid_t owner = temporary_owner(name);
    return owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
  };
  remove_matching(directory, orphaned, ignored);
}

void pause_milliseconds(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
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
  std::vector<std::string> names = names_in(directory, matches, ec);
  std::erase_if(names, [&](const std::string& name) {
    return !is_regular_file_no_follow(join_path(directory, name));
  });
  return names;
}

Replacement Replacement::begin(const std::string& directory, const std::string& name,
                               std::error_code& ec) {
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
    replacement.file_ = File::create_exclusive(replacement.temp_path_, ec);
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
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

void Replacement::commit(Durability durability, std::error_code& ec) {
  ec.clear();
  file_.take_ownership_of(final_path_, ec);
  if (!ec && durability == Durability::kSynced) file_.sync(ec);
  if (!ec) file_.close_checked(ec);
  if (!ec && ::rename(temp_path_.c_str(), final_path_.c_str()) != 0) ec = last_error();
  if (ec) {
    abandon();
    return;
  }
  temp_path_.clear();
  if (durability == Durability::kSynced) {
    std::error_code ignored;
    File directory = File::open_directory(directory_, ignored);
    if (directory.is_open()) directory.sync(ignored);
  }
}

namespace {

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
    if (!ec) ec = std::make_error_code(std::errc::no_space_on_device);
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
  if (::unlink(path.c_str()) != 0) ec = last_error();
}

void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches,
                     std::error_code& ec) {
  std::vector<std::string> names = names_in(directory, matches, ec);
  if (ec) return;
  for (const std::string& name : names) {
    const std::string path = join_path(directory, name);
    const FileKind kind = status_no_follow(path).kind;
    if (kind != FileKind::kRegular && kind != FileKind::kSymlink) continue;  // or gone meanwhile
    if (::unlink(path.c_str()) != 0 && !ec) ec = last_error();
  }
}

HeldLock HeldLock::lock_directory(const std::string& path, int wait_seconds,
                                  const std::function<void()>& on_wait, std::error_code& ec) {
  File directory = File::open_directory(path, ec);
  if (!directory.is_open()) return HeldLock();
  constexpr long kPollMilliseconds = 100;
  const long polls = static_cast<long>(wait_seconds) * (1000 / kPollMilliseconds);
  for (long waited = 0;; ++waited) {
    directory.lock_exclusive(false, ec);
    if (!ec) return HeldLock(std::move(directory));
    if (ec != std::errc::device_or_resource_busy || waited >= polls) return HeldLock();
    if (waited == 0 && on_wait) on_wait();
    pause_milliseconds(kPollMilliseconds);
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
