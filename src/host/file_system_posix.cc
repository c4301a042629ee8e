// POSIX file system: what the host says about a name, and the opens of the
// one owner of file descriptors (its reads, writes and locks are
// file_io_posix.cc).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_system.h"

// Archives past 2 GiB and dates after 2038 on a 32-bit target too: its build
// asks for 64-bit file offsets and times (scripts/lib/abi-flags.sh).
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "build with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64");

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code error_of(std::errc e) { return std::make_error_code(e); }

// A file whose folder is missing: for the run a missing path (its code and
// conditions those of not_a_directory, so "Path not found"), in the words
// the system gave (ENOENT's).
class MissingFolder final : public std::error_category {
 public:
  const char* name() const noexcept override { return "missing folder"; }
  std::string message(int) const override { return std::generic_category().message(ENOENT); }
  std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::not_a_directory;
  }
};

std::error_code missing_folder() {
  static const MissingFolder category;
  return std::error_code(static_cast<int>(std::errc::not_a_directory), category);
}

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
    if (errno == ENOENT && !directory_exists(split_path(path).directory)) ec = missing_folder();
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
  // A file readable by its owner alone stays so: it takes its final mode
  // from the file it replaces.
  if (!owner_only) share_with_group(fd, path, directory);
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

File File::open_regular_at(const File& directory, const std::string& name, std::error_code& ec,
                           FileStatus* opened) {
  const int fd = open_inside(static_cast<int>(directory.handle_), name, O_RDONLY | O_NOCTTY, ec);
  if (fd < 0) return File();
  File file(fd);
  const FileStatus status = file.status();
  if (status.kind != FileKind::kRegular) {
    ec = error_of(std::errc::not_supported);
    return File();
  }
  if (opened != nullptr) *opened = status;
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
    if (errno == ENOENT && !directory_exists(split_path(path).directory)) ec = missing_folder();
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

FileStatus File::status() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return {};
  return status_from(st);
}

}  // namespace quorvine::host
