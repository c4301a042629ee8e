// One lock held on a file or a directory (the protocols that take several,
// or take one in turn, are the store's: store/lock_protocols.h).
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code (as file_system.h: generic on POSIX, the
// system's own codes on Windows); nothing here throws.
#ifndef QUORVINE_HOST_LOCK_H_
#define QUORVINE_HOST_LOCK_H_

#include <functional>
#include <string>
#include <system_error>

#include "host/file_system.h"

namespace quorvine::host {

// An exclusive advisory lock on a directory or a file, held until the object
// is destroyed. Other processes that lock the same file wait or fail; so does
// another lock of the same file in this process. The lock leaves nothing
// behind on disk. On a local file system every process that shares the file
// sees it, whatever its namespaces.
class HeldLock {
 public:
  HeldLock() = default;
  bool held() const { return file_.is_open(); }
  // The identity of the locked file (zero when nothing is held).
  FileIdentity identity() const { return held() ? status_.identity : FileIdentity{}; }
  // The locked file's status when it was locked.
  const FileStatus& status() const { return status_; }
  // The locked file's handle, for the host layer's listing and syncing of a
  // locked directory and the writes of a locked log.
  File& file() { return file_; }
  const File& file() const { return file_; }

  // Locks the directory `path` without waiting: when another holds it, fails
  // with resource busy.
  static HeldLock try_lock_directory(const std::string& path, std::error_code& ec);

  // Locks the file `path` (followed when a symlink, created when missing),
  // waiting as long as another process holds it. A name that is no regular file (the null
  // device, a FIFO) is opened but not locked: held() is false, ec is clear.
  // With kReadWrite the lock's file() may be read and written.
  static HeldLock lock_file(const std::string& path, std::error_code& ec,
                            Access access = Access::kRead);

  // Locks `file`, the regular file open with `status`, waiting as long as
  // another process holds it (`on_wait`, when given, is called first when it
  // must wait); on failure `ec` is set and `file` is closed.
  static HeldLock lock_opened(File file, const FileStatus& status, std::error_code& ec,
                              const std::function<void()>& on_wait = {});

  // Locks `file`, open with `status`, without waiting (resource busy when
  // another holds it); on failure `ec` is set and `file` is closed.
  static HeldLock try_lock_opened(File file, const FileStatus& status, std::error_code& ec);

  // The same, but on failure `file` stays open as it was (for a caller that
  // tries again); on success the lock holds it.
  static HeldLock try_lock_keeping(File& file, const FileStatus& status, std::error_code& ec);

  // Releases the lock and hands back its file, still open, for
  // try_lock_keeping to lock again; a file that cannot be unlocked is
  // closed, which releases it (nothing is handed back).
  File unlock_keeping();

  // Locks the existing regular file `path` without waiting (resource busy
  // when another holds it); a missing file is not created.
  static HeldLock try_lock_file(const std::string& path, std::error_code& ec);

 private:
  HeldLock(File file, const FileStatus& status) : file_(std::move(file)), status_(status) {}
  File file_;
  FileStatus status_;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_LOCK_H_
