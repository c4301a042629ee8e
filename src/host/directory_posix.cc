// POSIX directory work: whole-file copies through a temporary file and
// rename, appends, deletes. Sources are opened with O_NOFOLLOW and checked
// with lstat and fstat, so only a regular file at the name itself is read.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "host/directory.h"

namespace quorvine::host {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Closes a descriptor on scope exit unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and reports a failure of close itself (delayed write errors).
  bool close_checked(std::error_code& ec) {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
      ec = last_error();
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

// Opens `path` for reading when it is a regular file standing at that name.
// The lstat before the open keeps devices and FIFOs from being opened at all;
// O_NOFOLLOW and the fstat after it close the gap in which the name could be
// swapped for something else.
int open_regular_source(const std::string& path, std::error_code& ec) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    ec = last_error();
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_supported);
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = last_error();
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_supported);
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_all(int fd, const char* data, std::size_t size, std::error_code& ec) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      return false;
    }
    if (n == 0) {
      ec = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies from `from` to `to` until the end of `from`.
bool copy_stream(int from, int to, std::error_code& ec) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      return false;
    }
    if (n == 0) return true;
    if (!write_all(to, buffer.data(), static_cast<std::size_t>(n), ec)) return false;
  }
}

constexpr std::string_view kTemporaryPrefix = ".quorvine-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// The process id in a temporary name ".quorvine-<pid>-<n>.tmp", or 0.
pid_t temporary_owner(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  pid_t pid = 0;
  std::size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 10'000'000; ++i) {
    pid = pid * 10 + (name[i] - '0');
  }
  return (i > 0 && i < name.size() && name[i] == '-') ? pid : 0;
}

// Removes the temporary files that a run killed part way left in
// `directory`: those whose process no longer exists.
void remove_orphaned_temporaries(const std::string& directory) {
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return;
  std::vector<std::string> orphans;
  while (const dirent* entry = ::readdir(d)) {
    pid_t owner = temporary_owner(entry->d_name);
    if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
      orphans.push_back(entry->d_name);
    }
  }
  ::closedir(d);
  for (const std::string& name : orphans) {
    std::string path = join(directory, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
      ::unlink(path.c_str());
    }
  }
}

// Creates a fresh, exclusively owned temporary file in `directory`.
int create_temporary(const std::string& directory, std::string& temp_path, std::error_code& ec) {
  static unsigned counter = 0;
  remove_orphaned_temporaries(directory);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = join(directory, ".quorvine-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(counter++) + ".tmp");
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) {
      ec = last_error();
      return -1;
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return -1;
}

void sync_directory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Whether a replacement must reach the disk before it takes the name. Work
// files of the current directory need not: a run that is cut short leaves
// them to the next run anyway.
enum class Durability { kWorkFile, kSynced };

// Puts a new file at `name` in `directory`, its bytes supplied by `fill`
// writing to a descriptor. Whatever stands at the name is replaced by rename,
// except a directory or a device, which are refused. A replaced regular file
// passes its permission bits on.
template <typename Fill>
void replace_with(const std::string& directory, const std::string& name, Fill fill,
                  Durability durability, std::error_code& ec) {
  ec.clear();
  const std::string final_path = join(directory, name);
  bool keep_mode = false;
  mode_t mode = 0;
  struct stat st;
  if (::lstat(final_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      ec = std::make_error_code(std::errc::not_supported);
      return;
    }
    if (S_ISREG(st.st_mode)) {
      keep_mode = true;
      mode = st.st_mode & 0777;
    }
  }
  std::string temp_path;
  Descriptor temp(create_temporary(directory, temp_path, ec));
  if (!temp.valid()) return;
  bool ok = fill(temp.get(), ec);
  if (ok && keep_mode && ::fchmod(temp.get(), mode) != 0) {
    ec = last_error();
    ok = false;
  }
  if (ok && durability == Durability::kSynced && ::fsync(temp.get()) != 0) {
    ec = last_error();
    ok = false;
  }
  if (ok) ok = temp.close_checked(ec);
  if (ok && ::rename(temp_path.c_str(), final_path.c_str()) != 0) {
    ec = last_error();
    ok = false;
  }
  if (!ok) {
    temp.reset();
    ::unlink(temp_path.c_str());
    return;
  }
  if (durability == Durability::kSynced) sync_directory(directory);
}

void replace_with_copy(const std::string& source, const std::string& directory,
                       const std::string& name, Durability durability, std::error_code& ec) {
  ec.clear();
  Descriptor from(open_regular_source(source, ec));
  if (!from.valid()) return;
  replace_with(
      directory, name, [&](int to, std::error_code& e) { return copy_stream(from.get(), to, e); },
      durability, ec);
}

}  // namespace

PathParts split_path(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

FileIdentity identity_of_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    ec = last_error();
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_a_directory);
    return {};
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_regular_file_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void copy_regular_file(const std::string& source, const std::string& destination,
                       std::error_code& ec) {
  PathParts parts = split_path(destination);
  replace_with_copy(source, parts.directory, parts.name, Durability::kWorkFile, ec);
}

void replace_atomically(const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec) {
  replace_with_copy(source, directory, name, Durability::kSynced, ec);
}

void write_new_file(const std::string& path, std::string_view bytes, std::error_code& ec) {
  PathParts parts = split_path(path);
  replace_with(
      parts.directory, parts.name,
      [&](int to, std::error_code& e) { return write_all(to, bytes.data(), bytes.size(), e); },
      Durability::kWorkFile, ec);
}

void append_file(const std::string& source, const std::string& destination, std::error_code& ec) {
  ec.clear();
  Descriptor from(open_regular_source(source, ec));
  if (!from.valid()) return;
  int fd;
  do {
    // Non-blocking for the open only, so a FIFO without a reader cannot hang
    // the run.
    fd = ::open(destination.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = last_error();
    return;
  }
  Descriptor to(fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!copy_stream(from.get(), to.get(), ec)) return;
  to.close_checked(ec);
}

void remove_file(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (::unlink(path.c_str()) != 0) ec = last_error();
}

void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches,
                     std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) {
    ec = last_error();
    return;
  }
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (matches(name)) names.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    std::string path = join(directory, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (::unlink(path.c_str()) != 0 && !ec) ec = last_error();
  }
}

}  // namespace quorvine::host
