// POSIX directory work: listings, unlink, rename with the directory synced,
// process ids, and the lock of a directory. The rest is directory.cc.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "host/directory.h"
#include "host/directory_platform.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

void pause_milliseconds(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace platform {

std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) {
    ec = last_error();
    return names;
  }
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (matches(name)) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool delete_name(const std::string& path, std::error_code& ec) {
  if (::unlink(path.c_str()) == 0) return true;
  ec = last_error();
  return false;
}

void rename_over(const std::string& from, const std::string& to, const std::string& directory,
                 Durability durability, std::error_code& ec) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ec = last_error();
    return;
  }
  if (durability == Durability::kSynced) {
    std::error_code ignored;
    File handle = File::open_directory(directory, ignored);
    if (handle.is_open()) handle.sync(ignored);
  }
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_is_gone(std::uint64_t pid) {
  // A larger number is no process id; kill() would take it for a group.
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::error_code disk_full() { return std::make_error_code(std::errc::no_space_on_device); }

}  // namespace platform

HeldLock HeldLock::lock_directory(const std::string& path, int wait_seconds,
                                  const std::function<void()>& on_wait, std::error_code& ec) {
  File directory = File::open_directory(path, ec);
  if (!directory.is_open()) return HeldLock();
  constexpr long kPollMilliseconds = 100;
  const long polls = static_cast<long>(wait_seconds) * (1000 / kPollMilliseconds);
  for (long waited = 0;; ++waited) {
    directory.lock_exclusive(false, ec);
    if (!ec) return HeldLock(std::move(directory));
    if (ec != std::errc::device_or_resource_busy || waited >= polls) return HeldLock();
    if (waited == 0 && on_wait) on_wait();
    pause_milliseconds(kPollMilliseconds);
  }
}

}  // namespace quorvine::host
