#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "host/directory.h"
#include "host/file_system.h"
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
  File file = follow_links ? File::open(path, Access::kRead, false, ec)
                           : File::open_regular_source(path, ec);
  if (!file.is_open()) {
    if (ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_supported) {
      ec = std::make_error_code(std::errc::invalid_argument);
    }
    return std::nullopt;
  }
  const FileStatus status = file.status();
  if (status.kind != FileKind::kRegular) {
    ec = std::make_error_code(status.kind == FileKind::kDirectory ? std::errc::is_a_directory
                                                                  : std::errc::invalid_argument);
    return std::nullopt;
  }
  // One byte more than the limit tells a file that is longer. A file is read
  // to the size it has now in one go; one that shows no size (some special
  // file systems) block by block to its end.
  constexpr std::size_t kBlock = 64 * 1024;
  std::string bytes;
  const bool sized = status.size > 0;
  while (bytes.size() <= limit) {
    const std::size_t had = bytes.size();
    const std::size_t want =
        sized ? static_cast<std::size_t>(std::min<std::uint64_t>(status.size, limit + 1))
              : std::min(kBlock, limit + 1 - had);
    bytes.resize(had + want);
    const std::size_t got = file.read(bytes.data() + had, want, ec);
    bytes.resize(had + got);
    if (ec) return std::nullopt;
    if (sized || got < want) break;
  }
  if (bytes.size() > limit) {
    bytes.resize(limit);
    cut = true;
  }
  return bytes;
}

}  // namespace quorvine::host
