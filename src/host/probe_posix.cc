#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/directory.h"
#include "host/probe.h"

namespace quorvine::host {
namespace {

std::string real_path(const std::string& path) {
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  ::free(resolved);
  return out;
}

bool is_null_device(const struct stat& st) {
  struct stat null_st {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_st) == 0 && st.st_rdev == null_st.st_rdev;
}

}  // namespace

PathFacts probe_path(const std::string& path) {
  PathFacts facts;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    PathParts parts = split_path(path);
    std::string directory = real_path(parts.directory);
    facts.absolute = directory.empty()  ? path
                     : directory == "/" ? "/" + parts.name
                                        : directory + "/" + parts.name;
    return facts;
  }
  if (S_ISREG(st.st_mode)) {
    facts.kind = Kind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = Kind::kDirectory;
  } else if (is_null_device(st)) {
    facts.kind = Kind::kNullDevice;
  } else {
    facts.kind = Kind::kOther;
  }
  facts.identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  int search = facts.kind == Kind::kDirectory ? X_OK : 0;
  facts.readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK | search, AT_EACCESS) == 0;
  facts.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK | search, AT_EACCESS) == 0;
  facts.absolute = real_path(path);
  return facts;
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit, bool& cut,
                                             std::error_code& ec, bool follow_links) {
  cut = false;
  ec.clear();
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    ec = std::error_code(errno == ELOOP ? EINVAL : errno, std::generic_category());
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                  : std::errc::invalid_argument);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = std::error_code(errno, std::generic_category());
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Read to the size the file had when opened: no read more to learn that
    // it ends there. (A size of 0 may be a file that tells none.)
    if (st.st_size > 0 && bytes.size() >= static_cast<std::size_t>(st.st_size)) break;
  }
  if (bytes.size() > limit) {
    bytes.resize(limit);
    cut = true;
  }
  return bytes;
}

}  // namespace quorvine::host
