#include "support/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quorvine::test {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Gives the owner full access to every directory first, so a test that took
// a permission away does not leave its tree behind.
int open_up_entry(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}

void make_parents(const std::string& root, std::string_view relative) {
  std::size_t slash = relative.find('/');
  while (slash != std::string_view::npos) {
    std::string dir = root + "/" + std::string(relative.substr(0, slash));
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) fail("mkdir " + dir);
    slash = relative.find('/', slash + 1);
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// True when every directory from the root down to `dir` lets others search it.
bool others_can_reach(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return false;
  for (std::size_t end = 1; end != std::string::npos;) {
    end = dir.find('/', end + 1);
    std::string prefix = dir.substr(0, end);
    struct stat st;
    if (::stat(prefix.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

constexpr uid_t kNobody = 65534;

}  // namespace

// Forks; the child runs `prepare`, then `body`, and exits with its result.
int fork_and_run(const std::function<bool()>& prepare, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int code = 1;
    try {
      if (!prepare()) ::_exit(125);
      code = body();
    } catch (...) {
      code = 1;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  return wait_for(pid);
}

std::string temp_base() {
  const char* set = std::getenv("TMPDIR");
  std::string base = set != nullptr && *set != '\0' ? set : "/tmp";
  if (running_as_root() && !others_can_reach(base)) return "/tmp";
  return base;
}

ScratchDir::ScratchDir() {
  std::string templ = temp_base() + "/quorvine-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp " + templ);
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  ::nftw(path_.c_str(), open_up_entry, 16, FTW_PHYS);
  ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchDir::path_of(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string ScratchDir::native_path_of(std::string_view relative) const {
  return path_of(relative);
}

void ScratchDir::write(std::string_view relative, std::string_view bytes) const {
  make_parents(path_, relative);
  std::string path = path_of(relative);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("open " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail("write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::optional<std::string> ScratchDir::read(std::string_view relative) const {
  std::string path = path_of(relative);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool ScratchDir::exists(std::string_view relative) const {
  struct stat st;
  return ::lstat(path_of(relative).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::names(std::string_view relative) const {
  std::string dir = relative.empty() ? path_ : path_of(relative);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) fail("opendir " + dir);
  std::vector<std::string> out;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

void ScratchDir::make_dir(std::string_view relative) const {
  make_parents(path_, relative);
  std::string path = path_of(relative);
  if (::mkdir(path.c_str(), 0777) != 0) fail("mkdir " + path);
}

void ScratchDir::make_symlink(std::string_view target, std::string_view relative) const {
  make_parents(path_, relative);
  std::string path = path_of(relative);
  if (::symlink(std::string(target).c_str(), path.c_str()) != 0) fail("symlink " + path);
}

void ScratchDir::make_fifo(std::string_view relative) const {
  make_parents(path_, relative);
  std::string path = path_of(relative);
  if (::mkfifo(path.c_str(), 0666) != 0) fail("mkfifo " + path);
}

CwdGuard::CwdGuard(const std::string& dir) {
  char* old = ::getcwd(nullptr, 0);
  if (old == nullptr) fail("getcwd");
  previous_ = old;
  std::free(old);
  if (::chdir(dir.c_str()) != 0) fail("chdir " + dir);
}

CwdGuard::~CwdGuard() {
  if (::chdir(previous_.c_str()) != 0) std::perror("chdir back");
}

int run_in_child(const std::function<int()>& body) {
  return fork_and_run([] { return true; }, body);
}

int run_with_file_size_limit(std::uint64_t max_bytes, const std::function<int()>& body) {
  return fork_and_run(
      [max_bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = static_cast<rlim_t>(max_bytes);
        limit.rlim_max = static_cast<rlim_t>(max_bytes);
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      body);
}

bool running_as_root() { return ::geteuid() == 0; }

int run_unprivileged(const std::function<int()>& body) {
  return fork_and_run([] { return !running_as_root() || become_unprivileged(); }, body);
}

bool become_unprivileged() { return become_user(kNobody, {}); }

bool become_user(unsigned user, const std::vector<unsigned>& groups) {
  const std::vector<gid_t> ids(groups.begin(), groups.end());
  return ::setgroups(ids.size(), ids.data()) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

}  // namespace quorvine::test
