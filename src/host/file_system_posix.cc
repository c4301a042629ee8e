// POSIX file system: case-insensitive name resolution over a case-sensitive
// host, and the one owner of file descriptors.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "host/directory_platform.h"
#include "host/file_system.h"
#include "host/name_scope.h"
#include "host/name_scope_platform.h"
#include "host/working_dir.h"

// Archives past 2 GiB and dates after 2038 on a 32-bit target too: its build
// asks for 64-bit file offsets and times (scripts/lib/abi-flags.sh).
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "build with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64");

namespace quorvine::host {
namespace {

bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `component` names: itself when it exists as
// written (not looked at again when `missing_as_written`), else the first
// case-insensitive match in byte order. A directory the scope holds answers
// from its listing. `exists` tells whether what is returned stands there.
std::optional<std::string> match_in_directory(const std::string& dir, std::string_view component,
                                              NameScope* scope, bool missing_as_written = false) {
  if (scope != nullptr) {
    if (std::optional<NameScope::Match> held = scope->match(dir, component)) {
      if (!held->exists) return std::nullopt;
      return std::move(held->name);
    }
  }
  std::string joined = dir.empty() ? std::string(component) : dir + std::string(component);
  if (!missing_as_written && exists_no_follow(joined)) return std::string(component);
  std::error_code ec;
  std::vector<std::string> matches = platform::names_in(
      dir, [component](std::string_view name) { return equal_ignoring_case(name, component); }, ec);
  if (matches.empty()) return std::nullopt;
  return std::move(matches.front());
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code error_of(std::errc e) { return std::make_error_code(e); }

bool directory_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStatus status_from(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) {
    status.kind = FileKind::kRegular;
    status.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    status.kind = FileKind::kSymlink;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    status.kind = FileKind::kDevice;
    struct stat null_device;
    status.null_device = S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_device) == 0 &&
                         null_device.st_rdev == st.st_rdev;
  } else {
    status.kind = FileKind::kOther;
  }
  status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  status.links = static_cast<std::uint64_t>(st.st_nlink);
  status.modified =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  status.owner = st.st_uid;
  status.group = st.st_gid;
  return status;
}

// open(2), retried when interrupted. Non-blocking for the open itself, so a
// FIFO without a writer (or reader) cannot hang the run; for a regular file
// or a directory that changes nothing, anything else is made blocking again
// by blocking_again.
int open_retrying(const std::string& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A file this process has just created in a directory a group shares (set
// group ID and group-writable, as the package's work, in, out and log
// directories are: a new name there takes the directory's group) gets the
// group's read and write as its owner has them, whatever the umask, so the
// next member of the group can append to it or write it again. `directory`,
// when given, is the directory's status (else it is asked for).
void share_with_group(int fd, const std::string& path, const FileStatus* directory) {
  constexpr mode_t kShared = S_ISGID | S_IWGRP;
  mode_t directory_mode;
  gid_t directory_group;
  if (directory != nullptr) {
    directory_mode = static_cast<mode_t>(directory->permissions);
    directory_group = static_cast<gid_t>(directory->group);
  } else {
    struct stat dir;
    if (::stat(split_path(path).directory.c_str(), &dir) != 0) return;
    directory_mode = dir.st_mode;
    directory_group = dir.st_gid;
  }
  if ((directory_mode & kShared) != kShared) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_gid != directory_group) return;
  mode_t mode = st.st_mode & 07777;
  if (mode & S_IRUSR) mode |= S_IRGRP;
  if (mode & S_IWUSR) mode |= S_IWGRP;
  if (mode != (st.st_mode & 07777)) ::fchmod(fd, mode);
}

// open_retrying with O_CREAT, and a newly made file shared as above. A name
// that stands already is opened as it is. With `existing_first` the name is
// tried without O_CREAT first (for files that are there as a rule).
int open_creating(const std::string& path, int flags, bool existing_first = false,
                  const FileStatus* directory = nullptr) {
  if (existing_first) {
    const int fd = open_retrying(path, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open_retrying(path, flags | O_CREAT | O_EXCL);
    if (fd >= 0) {
      share_with_group(fd, path, directory);
      return fd;
    }
    if (errno != EEXIST) return fd;
    fd = open_retrying(path, flags);
    if (fd >= 0 || errno != ENOENT) return fd;  // else it went meanwhile, or dangles
  }
  return open_retrying(path, flags | O_CREAT);  // a dangling symlink: created through it
}

// Reads and writes on a FIFO or a device opened by open_retrying block as
// usual. Of the flags it was opened with, only O_APPEND is a status flag that
// must stay.
void blocking_again(int fd, int flags) { ::fcntl(fd, F_SETFL, flags & O_APPEND); }

}  // namespace

PathParts split_path(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool names_a_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}

bool is_forbidden_name_byte(unsigned char c) {
  return c < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

std::size_t full_path_length(const std::string& path) {
  std::optional<std::size_t> current;
  return platform::full_path_length(path, current);
}

std::size_t platform::full_path_length(const std::string& path,
                                       std::optional<std::size_t>& current) {
  if (!path.empty() && path.front() == '/') return path.size();
  if (!current) current = current_directory().size();
  return *current + 1 + path.size();
}

FileStatus status_no_follow(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return status_from(st);
}

FileStatus status_followed(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return status_from(st);
}

bool is_null_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  return equal_ignoring_case(stem, "nul");
}

std::size_t max_path_length() { return PATH_MAX - 1; }

namespace {

// The components of a name as the run writes it: backslash and slash both
// separate them.
std::vector<std::string_view> components_of(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The directory part (every component but the last) as written: "" when
// there is none, else its components joined with '/' and a '/' after them.
std::string written_directory(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    out += parts[i];
    out += '/';
  }
  return out;
}

bool looked_up(std::string_view component) {
  return !component.empty() && component != "." && component != "..";
}

// The directory part of `parts` resolved, in the form written_directory
// gives; whether it exists as written entirely, and whether anything can be
// looked up below it (false once a component is missing).
struct ResolvedDirectory {
  std::string path;
  bool as_written = true;
  bool lookups_possible = true;
};

ResolvedDirectory resolve_directory_part(const std::vector<std::string_view>& parts,
                                         NameScope* scope) {
  const std::size_t count = parts.size() - 1;
  // The longest leading part that exists as written (usually all of it):
  // only the components after it need a lookup.
  std::size_t exact = 0;
  ResolvedDirectory resolved;
  std::string& out = resolved.path;
  for (std::size_t k = count; k > 0; --k) {
    std::string prefix;
    for (std::size_t i = 0; i < k; ++i) {
      if (i > 0) prefix += '/';
      prefix += parts[i];
    }
    if (prefix.empty() || exists_no_follow(prefix)) {
      exact = k;
      out = std::move(prefix);
      break;
    }
  }
  resolved.as_written = exact == count;
  for (std::size_t i = exact; i < count; ++i) {
    std::string_view part = parts[i];
    if (i > 0) out += '/';
    if (!looked_up(part)) {
      out += part;
      continue;
    }
    std::optional<std::string> found;
    if (resolved.lookups_possible) found = match_in_directory(out, part, scope);
    if (found) {
      out += *found;
    } else {
      resolved.lookups_possible = false;  // nothing below a missing directory exists
      out += part;
    }
  }
  if (count > 0) out += '/';
  return resolved;
}

}  // namespace

namespace platform {

ResolvedName resolve_name(std::string_view name, NameScope* scope) {
  const std::vector<std::string_view> parts = components_of(name);
  const std::string_view last = parts.back();
  if (is_null_device_name(last)) return {"/dev/null", true};
  const std::string written = written_directory(parts);
  // A directory the scope holds answers at once.
  if (scope != nullptr && looked_up(last)) {
    if (std::optional<std::string> directory = scope->known_directory(written)) {
      if (std::optional<NameScope::Match> match = scope->match(*directory, last)) {
        return {*directory + match->name, match->exists};
      }
    }
  }
  // The usual case first: a name that exists as written is every component's
  // exact match, so one look settles it.
  std::string as_written(name);
  std::replace(as_written.begin(), as_written.end(), '\\', '/');
  const bool whole_missing = !last.empty() && !exists_no_follow(as_written);
  if (!last.empty() && !whole_missing) return {as_written, true};

  const ResolvedDirectory directory = resolve_directory_part(parts, scope);
  if (!looked_up(last) || !directory.lookups_possible) {
    return {directory.path + std::string(last), false};
  }
  // The last component under a directory that exists as written is the
  // whole name, already looked at.
  const std::optional<std::string> found =
      match_in_directory(directory.path, last, scope, whole_missing && directory.as_written);
  if (scope != nullptr) scope->remember_directory(written, directory.path);
  if (!found) return {directory.path + std::string(last), false};
  return {directory.path + *found, true};
}

std::string resolve_directory_of(std::string_view name, NameScope* scope) {
  const std::vector<std::string_view> parts = components_of(name);
  if (is_null_device_name(parts.back())) return split_path("/dev/null").directory;
  std::optional<std::string> directory;
  if (scope != nullptr) directory = scope->known_directory(written_directory(parts));
  if (!directory) directory = resolve_directory_part(parts, scope).path;
  // As split_path cuts the resolved name: at the '/' that ends the directory.
  return split_path(*directory + "x").directory;
}

}  // namespace platform

std::string resolve_path(std::string_view name) {
  return platform::resolve_name(name, nullptr).path;
}

void File::close() {
  if (is_open()) ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

void File::close_checked(std::error_code& ec) {
  const int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) ec = last_error();
}

File File::open(const std::string& path, Access access, bool create, std::error_code& ec,
                FileStatus* opened) {
  ec.clear();
  int flags = 0;
  switch (access) {
    case Access::kRead:
      flags = O_RDONLY;
      break;
    case Access::kWrite:
      flags = O_WRONLY;
      break;
    case Access::kReadWrite:
      flags = O_RDWR;
      break;
    case Access::kAppend:
      flags = O_WRONLY | O_APPEND;
      break;
  }
  // A file opened with `create` stands there as a rule (a log, a work
  // copy): it is opened as it is first, created only when missing.
  const int fd = create ? open_creating(path, flags, true) : open_retrying(path, flags);
  if (fd < 0) {
    ec = last_error();
    if (errno == ENOENT && !directory_exists(split_path(path).directory))
      ec = error_of(std::errc::not_a_directory);
    return File();
  }
  File file(fd);
  const FileStatus status = file.status();
  if (status.kind == FileKind::kDirectory) {
    ec = error_of(std::errc::is_a_directory);
    return File();
  }
  if (status.kind != FileKind::kRegular) blocking_again(fd, flags);
  if (opened != nullptr) *opened = status;
  return file;
}

File File::open_regular_source(const std::string& path, std::error_code& ec, FileStatus* status,
                               bool look_first) {
  ec.clear();
  // The status before the open keeps devices and FIFOs from being opened at
  // all; O_NOFOLLOW and the status after it close the gap in which the name
  // could be swapped for something else.
  if (look_first) {
    ec = refusal_before_open(path);
    if (ec) return File();
  }
  const int fd = open_retrying(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    ec = errno == ELOOP ? error_of(std::errc::too_many_symbolic_link_levels) : last_error();
    return File();
  }
  File file(fd);
  const FileStatus opened = file.status();
  if (opened.kind != FileKind::kRegular) {
    ec = error_of(std::errc::not_supported);
    return File();
  }
  if (status != nullptr) *status = opened;
  return file;
}

File File::create_exclusive(const std::string& path, std::error_code& ec, bool owner_only,
                            const FileStatus* directory) {
  ec.clear();
  const int fd =
      open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, owner_only ? 0600 : 0666);
  if (fd < 0) {
    ec = last_error();
    return File();
  }
  share_with_group(fd, path, directory);
  return File(fd);
}

namespace {

// Opens `name` inside the directory open at `directory_fd` with `flags` and
// O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC, retrying an interrupted call. A
// symlink at the name is too_many_symbolic_link_levels.
int open_inside(int directory_fd, const std::string& name, int flags, std::error_code& ec) {
  ec.clear();
  int fd;
  do {
    fd = ::openat(directory_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = errno == ELOOP ? error_of(std::errc::too_many_symbolic_link_levels) : last_error();
  }
  return fd;
}

}  // namespace

File File::open_regular_at(const File& directory, const std::string& name, std::error_code& ec) {
  const int fd = open_inside(static_cast<int>(directory.handle_), name, O_RDONLY | O_NOCTTY, ec);
  if (fd < 0) return File();
  File file(fd);
  if (file.status().kind != FileKind::kRegular) {
    ec = error_of(std::errc::not_supported);
    return File();
  }
  return file;
}

File File::open_directory_at(const File& directory, const std::string& name, std::error_code& ec) {
  const int fd = open_inside(static_cast<int>(directory.handle_), name, O_RDONLY | O_DIRECTORY, ec);
  if (fd < 0) return File();
  return File(fd);
}

File File::create_temporary(const std::string& path, std::error_code& ec, bool owner_only,
                            const FileStatus* directory) {
  return create_exclusive(path, ec, owner_only, directory);
}

void File::rename_while_open(const std::string& from, const std::string& to, std::error_code& ec) {
  ec.clear();
  if (::rename(from.c_str(), to.c_str()) != 0) ec = last_error();
}

void File::delete_and_close(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (::unlink(path.c_str()) != 0) ec = last_error();
  close();
}

std::error_code File::missing_file_error() {
  return error_of(std::errc::no_such_file_or_directory);
}

bool File::remove_standing(const std::string& path, std::error_code& ec) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  ec = last_error();
  return false;
}

File File::open_unshared(const std::string& path, std::error_code& ec, FileStatus* opened,
                         const FileStatus* directory) {
  ec.clear();
  const int fd = open_creating(path, O_WRONLY | O_NOFOLLOW, false, directory);
  if (fd < 0) {
    if (errno == ELOOP) return fresh_with_status(path, ec, opened);  // a symlink stands there
    ec = last_error();
    if (errno == ENOENT && !directory_exists(split_path(path).directory))
      ec = error_of(std::errc::not_a_directory);
    if (errno == EISDIR) ec = error_of(std::errc::is_a_directory);
    return File();
  }
  File file(fd);
  const FileStatus status = file.status();
  if (status.kind == FileKind::kRegular && status.links > 1) {
    file.close();
    return fresh_with_status(path, ec, opened);
  }
  if (status.kind != FileKind::kRegular) blocking_again(fd, O_WRONLY);
  if (opened != nullptr) *opened = status;
  return file;
}

File File::open_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  const int fd = open_retrying(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    ec = last_error();
    return File();
  }
  return File(fd);
}

namespace {

// Moves `size` bytes with `step` (read or write), retrying interrupted calls,
// until all are moved, the file has no more, or the system refuses. The one
// transfer loop of the host.
template <typename Step>
std::size_t transfer(Step step, std::size_t size, std::error_code& ec) {
  ec.clear();
  std::size_t total = 0;
  while (total < size) {
    ssize_t n = step(total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      break;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

}  // namespace

std::size_t File::read(char* data, std::size_t size, std::error_code& ec) {
  const int fd = static_cast<int>(handle_);
  return transfer([&](std::size_t done, std::size_t left) { return ::read(fd, data + done, left); },
                  size, ec);
}

std::size_t File::write(const char* data, std::size_t size, std::error_code& ec) {
  const int fd = static_cast<int>(handle_);
  return transfer(
      [&](std::size_t done, std::size_t left) { return ::write(fd, data + done, left); }, size, ec);
}

std::size_t File::read_at(std::uint64_t position, char* data, std::size_t size,
                          std::error_code& ec) {
  const int fd = static_cast<int>(handle_);
  return transfer(
      [&](std::size_t done, std::size_t left) {
        return ::pread(fd, data + done, left, static_cast<off_t>(position + done));
      },
      size, ec);
}

std::size_t File::write_at(std::uint64_t position, const char* data, std::size_t size,
                           std::error_code& ec) {
  const int fd = static_cast<int>(handle_);
  return transfer(
      [&](std::size_t done, std::size_t left) {
        return ::pwrite(fd, data + done, left, static_cast<off_t>(position + done));
      },
      size, ec);
}

void File::seek(std::uint64_t position, std::error_code& ec) {
  ec.clear();
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0) {
    ec = last_error();
  }
}

std::uint64_t File::size(std::error_code& ec) const {
  ec.clear();
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) {
    ec = last_error();
    return 0;
  }
  return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void File::truncate(std::uint64_t length, std::error_code& ec) {
  ec.clear();
  if (status().kind != FileKind::kRegular) return;  // devices have no length
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length)) != 0) ec = last_error();
}

FileStatus File::status() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return {};
  return status_from(st);
}

void File::sync(std::error_code& ec) {
  ec.clear();
  if (::fsync(static_cast<int>(handle_)) != 0) ec = last_error();
}

void File::take_ownership(const std::string&, const FileStatus& like, const FileStatus& own,
                          std::error_code& ec) {
  ec.clear();
  if (like.kind != FileKind::kRegular) return;
  const int fd = static_cast<int>(handle_);
  // Owner and group first: changing them may clear set-id bits that the mode
  // then puts back. Only a privileged run may give a file away; a refusal is
  // not a failure.
  const bool owners_differ = like.owner != own.owner || like.group != own.group;
  if (owners_differ &&
      ::fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0 &&
      errno != EPERM) {
    ec = last_error();
    return;
  }
  if ((owners_differ || like.permissions != own.permissions) &&
      ::fchmod(fd, static_cast<mode_t>(like.permissions)) != 0) {
    ec = last_error();
  }
}

void File::set_modified(std::int64_t modified, std::error_code& ec) {
  ec.clear();
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modified / 1'000'000'000);
  times[1].tv_nsec = static_cast<long>(modified % 1'000'000'000);
  if (times[1].tv_nsec < 0) {  // before 1970
    times[1].tv_sec -= 1;
    times[1].tv_nsec += 1'000'000'000;
  }
  if (::futimens(static_cast<int>(handle_), times) != 0) ec = last_error();
}

void File::lock_exclusive(bool wait, std::error_code& ec) {
  ec.clear();
  int rc;
  do {
    rc = ::flock(static_cast<int>(handle_), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    ec = errno == EWOULDBLOCK ? error_of(std::errc::device_or_resource_busy) : last_error();
}

}  // namespace quorvine::host
