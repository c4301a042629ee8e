#include "run/run_locks.h"

#include <algorithm>
#include <system_error>

#include "base/run_error.h"
#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "host/working_dir.h"
#include "run/command_steps.h"
#include "run/work_files.h"
#include "store/lock_protocols.h"
#include "store/name_scope.h"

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
  host::HeldLock lock = store::lock_directory_in_turn(
      ".", [] { return host::resolve_path(kConfigName); }, yielding, wait_seconds, on_wait, ec);
  if (ec) raise_lock_error(host::current_directory(), ec);
  return lock;
}

host::HeldLock lock_work_directory(store::KeptTurns& turns, int wait_seconds,
                                   const std::function<void()>& on_wait) {
  std::error_code ec;
  host::HeldLock lock = turns.take(wait_seconds, on_wait, ec);
  if (ec) raise_lock_error(host::current_directory(), ec);
  return lock;
}

store::KeptTurns work_directory_turns() {
  return store::KeptTurns(".", [] { return host::resolve_path(kConfigName); });
}

void lock_description_directories(const Config& config, store::NameScope& names, int wait_seconds,
                                  const std::function<void()>& on_wait) {
  const std::vector<std::string> paths = {description_directory(config.search_dir, &names),
                                          description_directory(config.target_dir, &names)};
  std::error_code ec;
  std::vector<host::FileIdentity> identities;
  std::vector<host::HeldLock> locks =
      store::lock_directories_together(paths, names.held(), wait_seconds, on_wait, ec, &identities);
  if (ec) raise_lock_error(paths.front(), ec);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto lock = std::find_if(locks.begin(), locks.end(), [&](const host::HeldLock& held) {
      return held.held() && held.identity() == identities[i];
    });
    if (lock != locks.end()) {
      names.hold(std::move(*lock), paths[i]);
    } else if (identities[i] != host::FileIdentity{}) {
      names.also_names(paths[i], identities[i]);
    }
  }
}

}  // namespace quorvine::run
