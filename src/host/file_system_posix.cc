// POSIX file system: case-insensitive name resolution over a case-sensitive
// host, and thin wrappers over file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host {
namespace {

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `component` names: itself when it exists as
// written, else the first case-insensitive match in byte order.
std::optional<std::string> match_in_directory(const std::string& dir, std::string_view component) {
  std::string joined = dir.empty() ? std::string(component) : dir + std::string(component);
  if (exists_no_follow(joined)) return std::string(component);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (equal_ignoring_case(name, component) && (!best || name < *best)) best = std::string(name);
  }
  ::closedir(d);
  return best;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool directory_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool is_null_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  return equal_ignoring_case(stem, "nul");
}

std::size_t max_path_length() { return PATH_MAX - 1; }

std::string resolve_path(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string out;
  bool lookups_possible = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (i > 0) out += '/';
    if (part.empty() || part == "." || part == "..") {
      out += part;
      continue;
    }
    if (i + 1 == parts.size() && is_null_device_name(part)) return "/dev/null";
    std::optional<std::string> found;
    if (lookups_possible) found = match_in_directory(out, part);
    if (found) {
      out += *found;
    } else {
      lookups_possible = false;  // nothing below a missing directory exists
      out += part;
    }
  }
  return out;
}

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

File File::open(const std::string& path, Access access, bool create, std::error_code& ec) {
  ec.clear();
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (create) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = last_error();
    if (errno == ENOENT && !directory_exists(parent_of(path))) {
      ec = std::make_error_code(std::errc::not_a_directory);
    }
    return File();
  }
  File file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
    return File();
  }
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return File();
  }
  // Non-blocking only for the open itself (a FIFO without a writer must not
  // hang the run); reads and writes block as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

namespace {

// Moves `size` bytes with `step` (read or write), retrying interrupted calls,
// until all are moved, the file has no more, or the system refuses.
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
  return transfer(
      [&](std::size_t done, std::size_t left) { return ::read(fd_, data + done, left); }, size, ec);
}

std::size_t File::write(const char* data, std::size_t size, std::error_code& ec) {
  return transfer(
      [&](std::size_t done, std::size_t left) { return ::write(fd_, data + done, left); }, size,
      ec);
}

void File::seek(std::uint64_t position, std::error_code& ec) {
  ec.clear();
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) ec = last_error();
}

std::uint64_t File::size(std::error_code& ec) const {
  ec.clear();
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    ec = last_error();
    return 0;
  }
  return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void File::truncate(std::uint64_t length, std::error_code& ec) {
  ec.clear();
  struct stat st;
  if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) return;  // devices have no length
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) ec = last_error();
}

FileIdentity File::identity() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace quorvine::host
