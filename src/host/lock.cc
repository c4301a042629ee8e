// Locks of files and directories, the same on every platform: one held, one
// taken in turn, several together. The pauses are the platform's
// (directory_platform.h).
#include "host/lock.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "host/directory_platform.h"
#include "host/listing.h"

namespace quorvine::host {

HeldLock HeldLock::lock_file(const std::string& path, std::error_code& ec) {
  // Created when missing, as the first record would create it anyway.
  FileStatus opened;
  File file = File::open(path, Access::kRead, true, ec, &opened);
  if (!file.is_open()) return HeldLock();
  if (opened.kind != FileKind::kRegular) return HeldLock();  // nothing to share
  file.lock_exclusive(true, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file));
}

HeldLock HeldLock::try_lock_file(const std::string& path, std::error_code& ec) {
  File file = File::open(path, Access::kRead, false, ec);
  if (!file.is_open()) return HeldLock();
  if (file.status().kind != FileKind::kRegular) {
    ec = std::make_error_code(std::errc::not_supported);
    return HeldLock();
  }
  file.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(file));
}

HeldLock HeldLock::try_lock_directory(const std::string& path, std::error_code& ec) {
  File directory = File::open_directory(path, ec);
  if (!directory.is_open()) return HeldLock();
  directory.lock_exclusive(false, ec);
  if (ec) return HeldLock();
  return HeldLock(std::move(directory));
}

namespace {

constexpr int kPollMilliseconds = 50;

// The end of a wait of `seconds` (none below 0; at most ten years, which
// keeps the sum far from any overflow).
class Deadline {
 public:
  explicit Deadline(int seconds)
      : end_(std::chrono::steady_clock::now() +
             std::chrono::seconds(std::clamp(seconds, 0, 10 * 366 * 86400))) {}
  bool passed() const { return std::chrono::steady_clock::now() >= end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

bool busy(const std::error_code& ec) { return ec == std::errc::device_or_resource_busy; }

}  // namespace

HeldLock HeldLock::lock_directory(const std::string& path, int wait_seconds,
                                  const std::function<void()>& on_wait, std::error_code& ec) {
  return lock_directory_in_turn(path, std::string(), false, wait_seconds, on_wait, ec);
}

HeldLock lock_directory_in_turn(const std::string& path, const std::string& turnstile,
                                bool yielding, int wait_seconds,
                                const std::function<void()>& on_wait, std::error_code& ec) {
  const Deadline deadline(wait_seconds);
  HeldLock gate;
  std::error_code gate_ec;
  if (yielding && !turnstile.empty()) {
    // The turnstile first: a run that holds it waits for the directory,
    // which is left to it.
    const Deadline yield_end(kYieldSeconds);
    for (;;) {
      gate = HeldLock::try_lock_file(turnstile, gate_ec);
      if (!busy(gate_ec) || yield_end.passed() || deadline.passed()) break;
      platform::pause_milliseconds(kPollMilliseconds);
    }
  }
  for (bool waited = false;;) {
    HeldLock lock = HeldLock::try_lock_directory(path, ec);
    if (!busy(ec) || deadline.passed()) return lock;
    if (!waited && on_wait) on_wait();
    waited = true;
    if (!gate.held() && !turnstile.empty()) gate = HeldLock::try_lock_file(turnstile, gate_ec);
    platform::pause_milliseconds(kPollMilliseconds);
  }
}

std::vector<HeldLock> lock_directories_together(const std::vector<std::string>& paths,
                                                const std::vector<FileIdentity>& already_held,
                                                int wait_seconds,
                                                const std::function<void()>& on_wait,
                                                std::error_code& ec) {
  ec.clear();
  const Deadline deadline(wait_seconds);
  for (bool waited = false;;) {
    std::vector<HeldLock> locks;
    std::vector<FileIdentity> done = already_held;
    bool all = true;
    for (const std::string& path : paths) {
      std::error_code looked;
      const FileIdentity identity = identity_of_directory(path, looked);
      if (looked || std::find(done.begin(), done.end(), identity) != done.end()) continue;
      std::error_code failed;
      HeldLock lock = HeldLock::try_lock_directory(path, failed);
      if (busy(failed)) {
        all = false;
        break;
      }
      if (!lock.held()) continue;  // cannot be opened: not locked
      // The directory locked, whatever its name stands for by now.
      done.push_back(lock.identity());
      if (lock.identity() != identity) done.push_back(identity);
      locks.push_back(std::move(lock));
    }
    if (all) return locks;
    locks.clear();
    if (deadline.passed()) {
      ec = std::make_error_code(std::errc::device_or_resource_busy);
      return {};
    }
    if (!waited && on_wait) on_wait();
    waited = true;
    platform::pause_milliseconds(kPollMilliseconds);
  }
}

}  // namespace quorvine::host
