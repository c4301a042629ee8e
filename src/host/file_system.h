// The host's file system, as narrow as the run needs it: the mapping of the
// run's file names to host paths, and plain handle operations. Failures come
// back as std::error_code in the generic category; error_map.h turns them into
// the run's error numbers. Nothing here throws.
#ifndef QUORVINE_HOST_FILE_SYSTEM_H_
#define QUORVINE_HOST_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvine::host {

// Device and inode: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Maps a name as the run writes it to the host path it denotes. Backslash and
// slash both separate directories. Each component is looked up in the
// directory it stands in without regard to ASCII case: an exact match wins,
// otherwise the first case-insensitive match in byte order; with no match (or
// no such directory) the component stays as written, so a new file is created
// under the name given. A last component NUL (any case, with or without an
// extension) names the null device. The listing, the copies and the opens all
// go through this one function, so they always name the same file.
std::string resolve_path(std::string_view name);

// True when `component` is the null device's name: NUL or NUL.<anything>.
bool is_null_device_name(std::string_view component);

// The longest host path the run accepts.
std::size_t max_path_length();

enum class Access { kRead, kWrite, kReadWrite };

// An open file. Move-only; closes on destruction.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();

  // Opens `path` with `access`. `create` makes a missing file. A directory is
  // refused (is_a_directory). Opening never blocks on a FIFO. A missing file
  // whose directory is missing too reports not_a_directory, so callers can
  // tell "no such path" from "no such file".
  static File open(const std::string& path, Access access, bool create, std::error_code& ec);

  // Reads up to `size` bytes; 0 at the end of the file.
  std::size_t read(char* data, std::size_t size, std::error_code& ec);
  // Writes all of `size` bytes unless the system stops early: returns what was
  // written (less than `size` means the disk is full, or ec says why).
  std::size_t write(const char* data, std::size_t size, std::error_code& ec);
  void seek(std::uint64_t position, std::error_code& ec);
  std::uint64_t size(std::error_code& ec) const;
  void truncate(std::uint64_t length, std::error_code& ec);
  FileIdentity identity() const;

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_FILE_SYSTEM_H_
