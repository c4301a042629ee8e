// The disk's operations that can fail in ways a caller cannot foresee (a
// full disk, a scanner holding a file, a lost device): the seam between the
// store's policies and the system. The real one is SystemDisk; tests pass a
// fake that fails a chosen call. Created where the clock is (main) and passed
// down by reference.
#ifndef QUORVINE_HOST_DISK_H_
#define QUORVINE_HOST_DISK_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host {

enum class DiskOp { kCreate, kWrite, kRename, kSyncFiles, kSyncDirectory, kRemove, kList, kLock };

class Disk {
 public:
  virtual ~Disk() = default;

  // File::create_temporary.
  virtual File create(const std::string& path, std::error_code& ec, bool owner_only,
                      const FileStatus* directory) = 0;
  // File::write at the file's position: the bytes written, fewer on failure.
  virtual std::size_t write(File& file, const char* data, std::size_t size,
                            std::error_code& ec) = 0;
  // File::rename_while_open.
  virtual void rename(File& file, const std::string& from, const std::string& to,
                      std::error_code& ec) = 0;
  // File::sync: one file's bytes forced to the disk.
  virtual void sync_file(File& file, std::error_code& ec) = 0;
  // Forces the bytes of `files` to the disk; each file's failure, in order.
  virtual std::vector<std::error_code> sync_files(const std::vector<File*>& files) = 0;
  // Forces the renames that gave names in `directory`, the last `renamed`'s,
  // to the disk; through `held`, the directory's lock handle, when given.
  virtual void sync_directory(File& renamed, const std::string& directory, const File* held,
                              std::error_code& ec) = 0;
  // File::delete_and_close.
  virtual void remove(File& file, const std::string& path, std::error_code& ec) = 0;
  // The names in `directory` that satisfy `matches`, in byte order.
  virtual std::vector<std::string> list(const std::string& directory,
                                        const std::function<bool(std::string_view)>& matches,
                                        std::error_code& ec) = 0;
  // File::lock_exclusive.
  virtual void lock(File& file, bool wait, std::error_code& ec) = 0;
};

// The system's own disk, each operation the platform's primitive.
class SystemDisk final : public Disk {
 public:
  File create(const std::string& path, std::error_code& ec, bool owner_only,
              const FileStatus* directory) override;
  std::size_t write(File& file, const char* data, std::size_t size, std::error_code& ec) override;
  void rename(File& file, const std::string& from, const std::string& to,
              std::error_code& ec) override;
  void sync_file(File& file, std::error_code& ec) override;
  std::vector<std::error_code> sync_files(const std::vector<File*>& files) override;
  void sync_directory(File& renamed, const std::string& directory, const File* held,
                      std::error_code& ec) override;
  void remove(File& file, const std::string& path, std::error_code& ec) override;
  std::vector<std::string> list(const std::string& directory,
                                const std::function<bool(std::string_view)>& matches,
                                std::error_code& ec) override;
  void lock(File& file, bool wait, std::error_code& ec) override;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_DISK_H_
