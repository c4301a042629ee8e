#include "run/run_locks.h"

#include <system_error>

#include "base/run_error.h"
#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "run/command_steps.h"
#include "run/work_files.h"

namespace quorvine::run {
namespace {

void raise_lock_error(const std::string& path, const std::error_code& ec) {
  raise_host_error(ec == std::errc::device_or_resource_busy
                       ? kPermissionDenied
                       : host::error_number_for(host::HostOp::kOpenInput, ec),
                   sites::kWorkDirectoryLock, path, ec);
}

}  // namespace

host::HeldLock lock_work_directory(int wait_seconds, bool yielding,
                                   const std::function<void()>& on_wait) {
  std::error_code ec;
  host::HeldLock lock = host::lock_directory_in_turn(".", host::resolve_path(kConfigName),
                                                     yielding, wait_seconds, on_wait, ec);
  if (ec) raise_lock_error(host::current_directory(), ec);
  return lock;
}

std::vector<host::HeldLock> lock_description_directories(const Config& config,
                                                         const host::HeldLock& work_lock,
                                                         int wait_seconds,
                                                         const std::function<void()>& on_wait) {
  std::vector<host::FileIdentity> held;
  if (work_lock.held()) held.push_back(work_lock.identity());
  const std::string search = description_directory(config.search_dir);
  std::error_code ec;
  std::vector<host::HeldLock> locks = host::lock_directories_together(
      {search, description_directory(config.target_dir)}, held, wait_seconds, on_wait, ec);
  if (ec) raise_lock_error(search, ec);
  return locks;
}

}  // namespace quorvine::run
