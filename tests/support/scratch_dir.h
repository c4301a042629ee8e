// Scratch directories and child processes for tests that work on the real
// file system. No GoogleTest in here: failures of the helpers themselves
// throw std::runtime_error.
#ifndef QUORVINE_TESTS_SUPPORT_SCRATCH_DIR_H_
#define QUORVINE_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::test {

// Where scratch files go: $TMPDIR, or /tmp when it is unset. When the tests
// run as root and another user could not reach $TMPDIR (a directory on its
// way has no search permission for others), /tmp: tests that drop to the
// unprivileged user must reach their scratch directories.
std::string temp_base();

// Owns a fresh directory under temp_base() and removes the whole tree
// on destruction, without following symlinks out of it. Relative paths use
// '/' and may name subdirectories, which are created as needed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The absolute path of the directory (no trailing slash).
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string path_of(std::string_view relative) const;
  // path_of(relative) as the host writes a path it resolved (on Windows with
  // backslashes).
  std::string native_path_of(std::string_view relative) const;

  // Creates or replaces the file with exactly `bytes`.
  void write(std::string_view relative, std::string_view bytes) const;
  // The file's bytes (symlinks are followed); nullopt when it cannot be read.
  std::optional<std::string> read(std::string_view relative) const;
  // True when something (also a dangling symlink) stands at the name.
  bool exists(std::string_view relative) const;
  // The names in the directory, sorted, without "." and "..".
  std::vector<std::string> names(std::string_view relative = "") const;

  void make_dir(std::string_view relative) const;
  void make_symlink(std::string_view target, std::string_view relative) const;
  void make_fifo(std::string_view relative) const;

 private:
  std::string path_;
};

// Makes `dir` the current directory and restores the previous one on
// destruction.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir);
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::string previous_;
};

// Runs `body` in a forked child and waits for it. The child's exit code is
// what `body` returns (1 when it throws); a child killed by a signal gives
// 128 + the signal number.
int run_in_child(const std::function<int()>& body);

// As run_in_child, with files limited to `max_bytes` (RLIMIT_FSIZE) and
// SIGXFSZ ignored, so a write past the limit fails with EFBIG the way a full
// disk makes it fail.
int run_with_file_size_limit(std::uint64_t max_bytes, const std::function<int()>& body);

// True when the process runs as root (permission checks do not apply).
bool running_as_root();

// As run_in_child; when running as root the child first becomes the
// unprivileged user and group 65534, so permission checks apply to it.
int run_unprivileged(const std::function<int()>& body);

// For a child process running as root: becomes user and group 65534 without
// supplementary groups. False when that fails.
bool become_unprivileged();

// The same as the user `user` (its own group of that number too) with the
// supplementary groups `groups` (POSIX only).
bool become_user(unsigned user, const std::vector<unsigned>& groups);

// Runs `body` in a child process after `prepare` (false: the child ends
// with 125) and returns the child's exit status.
int fork_and_run(const std::function<bool()>& prepare, const std::function<int()>& body);

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_SCRATCH_DIR_H_
