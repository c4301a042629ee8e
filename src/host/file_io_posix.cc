// The POSIX open file's reads, writes, sync, times, owner and lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_system.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code error_of(std::errc e) { return std::make_error_code(e); }

}  // namespace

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

void File::sync(std::error_code& ec) {
  ec.clear();
  if (::fsync(static_cast<int>(handle_)) != 0) ec = last_error();
}

std::vector<File::AttributeNotKept> File::copy_attributes_from(const std::string& like) {
  std::vector<AttributeNotKept> not_kept;
  std::vector<char> names;
  for (;;) {  // the list may grow between asking its size and reading it
    const ssize_t size = ::llistxattr(like.c_str(), nullptr, 0);
    if (size <= 0) return not_kept;  // none, or none the file system keeps
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(like.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return not_kept;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    ssize_t size = ::lgetxattr(like.c_str(), name.c_str(), nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      size = ::lgetxattr(like.c_str(), name.c_str(), value.data(), value.size());
    }
    int error = size < 0 ? errno : 0;
    if (error == ENODATA) continue;  // gone meanwhile
    if (error == 0 && ::fsetxattr(static_cast<int>(handle_), name.c_str(), value.data(),
                                  static_cast<std::size_t>(size), 0) != 0) {
      error = errno;
    }
    if (error == 0) continue;
    if (name.rfind("security.", 0) == 0 && (error == EPERM || error == EACCES)) continue;
    not_kept.push_back({name, std::error_code(error, std::generic_category())});
  }
  return not_kept;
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

void File::unlock(std::error_code& ec) {
  ec.clear();
  int rc;
  do {
    rc = ::flock(static_cast<int>(handle_), LOCK_UN);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) ec = last_error();
}

}  // namespace quorvine::host
