// POSIX directory work: listings, unlink, the directory synced after a
// rename, pauses and process ids. The rest is directory.cc.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/directory.h"
#include "host/directory_platform.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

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

// The directory's entry goes to the disk with an fsync of the directory. A
// file system that cannot sync a directory at all (EINVAL) keeps its entries
// by other means; any other failure is reported.
void sync_after_rename(File&, const std::string& directory, std::error_code& ec) {
  File handle = File::open_directory(directory, ec);
  if (handle.is_open()) handle.sync(ec);
  if (ec == std::errc::invalid_argument) ec.clear();
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

void pause_milliseconds(int ms) {
  timespec left{ms / 1000, (ms % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::error_code disk_full() { return std::make_error_code(std::errc::no_space_on_device); }

}  // namespace platform

}  // namespace quorvine::host
