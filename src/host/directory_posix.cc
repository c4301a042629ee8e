// POSIX directory work: listings, unlink, new files and the directory synced
// after a rename, pauses and process ids.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/directory_platform.h"
#include "host/file_system.h"
#include "host/name_scope_platform.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

platform::ListedKind kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return platform::ListedKind::kRegular;
    case DT_DIR:
      return platform::ListedKind::kDirectory;
    case DT_LNK:
      return platform::ListedKind::kLink;
    case DT_UNKNOWN:
      return platform::ListedKind::kUnknown;
    default:
      return platform::ListedKind::kOther;
  }
}

// The entries of one read of getdents64, `size` bytes of `buffer`.
void append_entries(const char* buffer, ssize_t size,
                    const std::function<bool(std::string_view)>& keep,
                    std::vector<platform::ListedEntry>& entries) {
  for (ssize_t at = 0; at < size;) {
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && (!keep || keep(name))) {
      entries.push_back(platform::ListedEntry{std::string(name), kind_of_type(entry->d_type)});
    }
    at += entry->d_reclen;
  }
}

}  // namespace

namespace platform {

// Read straight from the descriptor (no DIR stream, which would look at the
// descriptor again); the entry's type as the directory gives it.
bool list_directory(const File& directory, std::vector<ListedEntry>& entries, std::error_code& ec,
                    const std::function<bool(std::string_view)>& keep) {
  alignas(dirent64) char buffer[32 * 1024];
  const int fd = static_cast<int>(directory.native());
  for (;;) {
    const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0) {
      ec = last_error();
      return false;
    }
    if (size == 0) return true;
    append_entries(buffer, size, keep, entries);
  }
}

// A directory that cannot be read part way gives the names read so far.
std::vector<std::string> names_in(const std::string& directory,
                                  const std::function<bool(std::string_view)>& matches,
                                  std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  const File open = File::open_directory(directory.empty() ? "." : directory, ec);
  if (!open.is_open()) return names;
  std::vector<ListedEntry> entries;
  std::error_code unread;
  list_directory(open, entries, unread, matches);
  for (ListedEntry& entry : entries) names.push_back(std::move(entry.name));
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

namespace {

// Whether syncfs on the file system of `fd` writes back every file there to
// its own disk and reports what failed. Over a network or through FUSE it may
// leave the server's copy unforced (and an unknown kind is not trusted), so
// the files there are forced one by one.
bool syncs_whole_file_system(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  // f_type is a signed word, 32 bits on a 32-bit target: the magic numbers
  // above 2^31 are compared as the unsigned 32 bits they are.
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

// One syncfs for each local file system two or more of the files are on:
// it writes back every file there and commits the file system's journal
// once, where an fsync of each file would commit it once a file. A file
// alone on its file system is forced by itself, which writes back nothing
// else of that file system's.
std::vector<std::error_code> sync_files(const std::vector<File*>& files) {
  struct FileSystem {
    std::uint64_t device = 0;
    bool whole = false;  // synced whole, with `error` its outcome
    std::error_code error;
  };
  std::vector<std::uint64_t> devices;
  for (File* file : files) devices.push_back(file->status().identity.device);
  std::vector<FileSystem> systems;
  std::vector<std::error_code> errors(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    File& file = *files[i];
    const int fd = static_cast<int>(file.native());
    const std::uint64_t device = devices[i];
    auto system = std::find_if(systems.begin(), systems.end(), [device](const FileSystem& known) {
      return known.device == device;
    });
    if (system == systems.end()) {
      FileSystem found{
          device,
          std::count(devices.begin(), devices.end(), device) > 1 && syncs_whole_file_system(fd),
          {}};
      if (found.whole && ::syncfs(fd) != 0) found.error = last_error();
      system = systems.insert(systems.end(), found);
    }
    if (system->whole) {
      errors[i] = system->error;
    } else {
      file.sync(errors[i]);
    }
  }
  return errors;
}

// Asked once: the program never forks without starting another program.
std::uint64_t process_id() {
  static const std::uint64_t id = static_cast<std::uint64_t>(::getpid());
  return id;
}

void pause_milliseconds(int ms) {
  timespec left{ms / 1000, (ms % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ListedKind kind_at(const File& directory, const std::string& name) {
  struct stat st {};
  if (::fstatat(static_cast<int>(directory.native()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
      0) {
    return ListedKind::kUnknown;
  }
  return S_ISREG(st.st_mode)   ? ListedKind::kRegular
         : S_ISDIR(st.st_mode) ? ListedKind::kDirectory
         : S_ISLNK(st.st_mode) ? ListedKind::kLink
                               : ListedKind::kOther;
}

const char kSeparator = '/';

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::error_code not_a_directory() { return std::make_error_code(std::errc::not_a_directory); }

std::error_code disk_full() { return std::make_error_code(std::errc::no_space_on_device); }

bool scope_keeps_listings() { return true; }

// The lock's descriptor has not been read: the listing starts at its first
// entry.
bool list_held_directory(const File& held, const std::string&, std::vector<ListedEntry>& entries,
                         std::error_code& ec) {
  return list_directory(held, entries, ec);
}

void sync_rename_in_held(File&, const File& held, std::error_code& ec) {
  ec.clear();
  if (::fsync(static_cast<int>(held.native())) != 0) ec = last_error();
  if (ec == std::errc::invalid_argument) ec.clear();  // as sync_after_rename
}

}  // namespace platform

}  // namespace quorvine::host
