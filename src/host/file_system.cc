// The parts of host::File that are the same on every platform: its
// lifetime and its moves, what an open of a regular source refuses before it
// opens, and the fresh creation of a file. The rest of opening, I/O and
// closing are the platform's.
#include "host/file_system.h"

namespace quorvine::host {

std::error_code File::refusal_before_open(const std::string& path) {
  switch (status_no_follow(path).kind) {
    case FileKind::kMissing:
      return missing_file_error();
    case FileKind::kSymlink:
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    case FileKind::kDirectory:
      return std::make_error_code(std::errc::is_a_directory);
    case FileKind::kRegular:
      return {};
    default:
      return std::make_error_code(std::errc::not_supported);
  }
}

File File::fresh_with_status(const std::string& path, std::error_code& ec, FileStatus* opened) {
  File file = create_fresh(path, ec);
  if (opened != nullptr && file.is_open()) *opened = file.status();
  return file;
}

File File::create_fresh(const std::string& path, std::error_code& ec) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const FileStatus standing = status_no_follow(path);
    if (standing.kind == FileKind::kDirectory) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return File();
    }
    if (standing.kind == FileKind::kDevice) {
      ec = std::make_error_code(std::errc::not_supported);
      return File();
    }
    if (standing.kind != FileKind::kMissing && !remove_standing(path, ec)) return File();
    File file = create_exclusive(path, ec);
    if (ec != std::errc::file_exists) return file;  // else it came back meanwhile
  }
  return File();
}

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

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

}  // namespace quorvine::host
