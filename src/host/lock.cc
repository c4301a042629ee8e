// One lock held on a file or a directory.
#include "host/lock.h"

#include <utility>

namespace quorvine::host {

HeldLock HeldLock::lock_file(const std::string& path, std::error_code& ec, Access access) {
  // Created when missing, as the first record would create it anyway.
  FileStatus opened;
  File file = File::open(path, access, true, ec, &opened);
  if (!file.is_open()) return HeldLock();
  if (opened.kind != FileKind::kRegular) return HeldLock();  // nothing to share
  file.lock_exclusive(true, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file), opened);
}

HeldLock HeldLock::lock_opened(File file, const FileStatus& status, std::error_code& ec,
                               const std::function<void()>& on_wait) {
  file.lock_exclusive(!on_wait, ec);
  if (on_wait && ec == std::errc::device_or_resource_busy) {
    on_wait();
    file.lock_exclusive(true, ec);
  }
  if (ec) return HeldLock();
  return HeldLock(std::move(file), status);
}

HeldLock HeldLock::try_lock_file(const std::string& path, std::error_code& ec) {
  FileStatus opened;
  File file = File::open(path, Access::kRead, false, ec, &opened);
  if (!file.is_open()) return HeldLock();
  if (opened.kind != FileKind::kRegular) {
    ec = std::make_error_code(std::errc::not_supported);
    return HeldLock();
  }
  file.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file), opened);
}

HeldLock HeldLock::try_lock_directory(const std::string& path, std::error_code& ec) {
  File directory = File::open_directory(path, ec);
  if (!directory.is_open()) return HeldLock();
  const FileStatus status = directory.status();
  directory.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(directory), status);
}

HeldLock HeldLock::try_lock_opened(File file, const FileStatus& status, std::error_code& ec) {
  file.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file), status);
}

HeldLock HeldLock::try_lock_keeping(File& file, const FileStatus& status, std::error_code& ec) {
  file.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file), status);
}

File HeldLock::unlock_keeping() {
  std::error_code ec;
  file_.unlock(ec);
  if (ec) file_.close();
  status_ = FileStatus{};
  return std::move(file_);
}

}  // namespace quorvine::host
