// The bounded read of path_facts.h, on host::File: the same on every platform.
#include "host/path_facts.h"

#include <algorithm>

#include "host/file_system.h"

namespace quorvine::host {

std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit, bool& cut,
                                             std::error_code& ec, bool follow_links) {
  cut = false;
  File file = follow_links ? File::open(path, Access::kRead, false, ec)
                           : File::open_regular_source(path, ec, nullptr, false);
  if (!file.is_open()) {
    if (ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_supported) {
      ec = std::make_error_code(std::errc::invalid_argument);
    }
    return std::nullopt;
  }
  return read_open_file(file, limit, cut, ec);
}

std::optional<std::string> read_open_file(File& file, std::size_t limit, bool& cut,
                                          std::error_code& ec) {
  return read_open_file(file, file.status(), limit, cut, ec);
}

std::optional<std::string> read_open_file(File& file, const FileStatus& status, std::size_t limit,
                                          bool& cut, std::error_code& ec) {
  cut = false;
  if (status.kind != FileKind::kRegular) {
    ec = std::make_error_code(status.kind == FileKind::kDirectory ? std::errc::is_a_directory
                                                                  : std::errc::invalid_argument);
    return std::nullopt;
  }
  // One byte more than the limit tells a file that is longer. A file is read
  // to the size it has now in one go; one that shows no size (some special
  // file systems) block by block to its end.
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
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
