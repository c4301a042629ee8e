// The locks' protocols, the same on every platform: a directory taken in
// turn, several taken together. The pauses are the host's.
#include "store/lock_protocols.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "host/directory_platform.h"

namespace quorvine::store {

using host::File;
using host::FileIdentity;
using host::FileStatus;
using host::HeldLock;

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

HeldLock lock_opened_within(File file, const FileStatus& status, int wait_seconds,
                            std::error_code& ec, const std::function<void()>& on_wait) {
  const Deadline deadline(wait_seconds);
  for (bool waited = false;;) {
    HeldLock lock = HeldLock::try_lock_keeping(file, status, ec);
    if (lock.held() || !busy(ec) || deadline.passed()) return lock;
    if (!waited && on_wait) on_wait();
    waited = true;
    host::platform::pause_milliseconds(kPollMilliseconds);
  }
}

HeldLock lock_directory_in_turn(const std::string& path, const std::string& turnstile,
                                bool yielding, int wait_seconds,
                                const std::function<void()>& on_wait, std::error_code& ec) {
  return lock_directory_in_turn(
      path, turnstile.empty() ? std::function<std::string()>() : [&] { return turnstile; },
      yielding, wait_seconds, on_wait, ec);
}

HeldLock lock_directory_in_turn(const std::string& path,
                                const std::function<std::string()>& turnstile_name, bool yielding,
                                int wait_seconds, const std::function<void()>& on_wait,
                                std::error_code& ec) {
  const Deadline deadline(wait_seconds);
  // Named only when it is needed: most runs find the directory free.
  std::optional<std::string> named;
  auto turnstile = [&]() -> const std::string& {
    if (!named) named = turnstile_name ? turnstile_name() : std::string();
    return *named;
  };
  HeldLock gate;
  std::error_code gate_ec;
  if (yielding && !turnstile().empty()) {
    // The turnstile first: a run that holds it waits for the directory,
    // which is left to it.
    const Deadline yield_end(kYieldSeconds);
    for (;;) {
      gate = HeldLock::try_lock_file(turnstile(), gate_ec);
      if (!busy(gate_ec) || yield_end.passed() || deadline.passed()) break;
      host::platform::pause_milliseconds(kPollMilliseconds);
    }
  }
  for (bool waited = false;;) {
    HeldLock lock = HeldLock::try_lock_directory(path, ec);
    if (!busy(ec) || deadline.passed()) return lock;
    if (!waited && on_wait) on_wait();
    waited = true;
    if (!gate.held() && !turnstile().empty()) gate = HeldLock::try_lock_file(turnstile(), gate_ec);
    host::platform::pause_milliseconds(kPollMilliseconds);
  }
}

KeptTurns::KeptTurns(std::string path, std::function<std::string()> turnstile)
    : path_(std::move(path)), turnstile_(std::move(turnstile)) {}

HeldLock KeptTurns::take(int wait_seconds, const std::function<void()>& on_wait,
                         std::error_code& ec) {
  if (!directory_.is_open()) {
    HeldLock lock =
        lock_directory_in_turn(path_, turnstile_, taken_before_, wait_seconds, on_wait, ec);
    taken_before_ = true;
    return lock;
  }
  const Deadline deadline(wait_seconds);
  bool gate = false;
  // The turnstile first: a run that holds it waits for the directory, which
  // is left to it.
  const Deadline yield_end(kYieldSeconds);
  while (!(gate = lock_gate()) && gate_.is_open() && !yield_end.passed() && !deadline.passed()) {
    host::platform::pause_milliseconds(kPollMilliseconds);
  }
  for (bool waited = false;;) {
    HeldLock lock = HeldLock::try_lock_keeping(directory_, directory_status_, ec);
    if (lock.held() || !busy(ec) || deadline.passed()) {
      std::error_code ignored;
      if (gate) gate_.unlock(ignored);
      return lock;
    }
    if (!waited && on_wait) on_wait();
    waited = true;
    if (!gate) gate = lock_gate();
    host::platform::pause_milliseconds(kPollMilliseconds);
  }
}

// Locks the turnstile without waiting: false when another holds it (its
// handle kept) or it cannot be had at all (none kept).
bool KeptTurns::lock_gate() {
  std::error_code ec;
  if (!gate_.is_open()) {
    const std::string name = turnstile_ ? turnstile_() : std::string();
    if (name.empty()) return false;
    gate_ = File::open(name, host::Access::kRead, false, ec, &gate_status_);
    if (!gate_.is_open()) return false;
    if (gate_status_.kind != host::FileKind::kRegular) {
      gate_.close();
      return false;
    }
  }
  gate_.lock_exclusive(false, ec);
  if (ec && !busy(ec)) gate_.close();
  return !ec;
}

void KeptTurns::give_back(HeldLock lock) {
  if (!lock.held()) return;
  directory_status_ = lock.status();
  directory_ = lock.unlock_keeping();
}

std::vector<HeldLock> lock_directories_together(const std::vector<std::string>& paths,
                                                const std::vector<FileIdentity>& already_held,
                                                int wait_seconds,
                                                const std::function<void()>& on_wait,
                                                std::error_code& ec,
                                                std::vector<FileIdentity>* identities) {
  ec.clear();
  const Deadline deadline(wait_seconds);
  for (bool waited = false;;) {
    std::vector<HeldLock> locks;
    std::vector<FileIdentity> done = already_held;
    std::vector<FileIdentity> named(paths.size());
    bool all = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The directory opened, then known by what the handle stands for:
      // a name renamed meanwhile cannot make it lock one directory twice.
      std::error_code failed;
      File directory = File::open_directory(paths[i], failed);
      if (!directory.is_open()) continue;  // cannot be opened: not locked
      const FileStatus status = directory.status();
      named[i] = status.identity;
      if (std::find(done.begin(), done.end(), status.identity) != done.end()) continue;
      HeldLock lock = HeldLock::try_lock_opened(std::move(directory), status, failed);
      if (busy(failed)) {
        all = false;
        break;
      }
      if (failed) continue;
      done.push_back(status.identity);
      locks.push_back(std::move(lock));
    }
    if (all) {
      if (identities != nullptr) *identities = std::move(named);
      return locks;
    }
    locks.clear();
    if (deadline.passed()) {
      ec = std::make_error_code(std::errc::device_or_resource_busy);
      return {};
    }
    if (!waited && on_wait) on_wait();
    waited = true;
    host::platform::pause_milliseconds(kPollMilliseconds);
  }
}

}  // namespace quorvine::store
