// Locks of files and directories: one held, one taken in turn, several
// taken together.
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code (as file_system.h: generic on POSIX, the
// system's own codes on Windows); nothing here throws.
#ifndef QUORVINE_HOST_LOCK_H_
#define QUORVINE_HOST_LOCK_H_

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host {

// An exclusive advisory lock on a directory or a file, held until the object
// is destroyed. Other processes that lock the same file wait or fail; so does
// another lock of the same file in this process. The lock leaves nothing
// behind on disk. On a local file system every process that shares the file
// sees it, whatever its namespaces.
class HeldLock {
 public:
  HeldLock() = default;
  bool held() const { return file_.is_open(); }
  // The identity of the locked file (zero when nothing is held).
  FileIdentity identity() const { return held() ? status_.identity : FileIdentity{}; }
  // The locked file's status when it was locked.
  const FileStatus& status() const { return status_; }
  // The locked file's handle, for the host layer's listing and syncing of a
  // locked directory and the writes of a locked log.
  File& file() { return file_; }
  const File& file() const { return file_; }

  // Locks the directory `path` without waiting: when another holds it, fails
  // with resource busy.
  static HeldLock try_lock_directory(const std::string& path, std::error_code& ec);

  // Locks the directory `path`. When another process holds it, calls
  // `on_wait` once and tries again until `wait_seconds` have passed; then
  // fails with resource busy.
  static HeldLock lock_directory(const std::string& path, int wait_seconds,
                                 const std::function<void()>& on_wait, std::error_code& ec);

  // Locks the file `path` (followed when a symlink, created when missing),
  // waiting as long as another process holds it. A name that is no regular file (the null
  // device, a FIFO) is opened but not locked: held() is false, ec is clear.
  // With kReadWrite the lock's file() may be read and written.
  static HeldLock lock_file(const std::string& path, std::error_code& ec,
                            Access access = Access::kRead);

  // Locks `file`, the regular file open with `status`. When another process
  // holds it, calls `on_wait` (may be empty) once and tries again until
  // `wait_seconds` have passed; then fails with resource busy. On failure
  // `ec` is set and `file` is closed.
  static HeldLock lock_opened(File file, const FileStatus& status, int wait_seconds,
                              std::error_code& ec, const std::function<void()>& on_wait = {});

  // Locks the existing regular file `path` without waiting (resource busy
  // when another holds it); a missing file is not created.
  static HeldLock try_lock_file(const std::string& path, std::error_code& ec);

 private:
  friend std::vector<HeldLock> lock_directories_together(const std::vector<std::string>&,
                                                         const std::vector<FileIdentity>&, int,
                                                         const std::function<void()>&,
                                                         std::error_code&,
                                                         std::vector<FileIdentity>*);
  HeldLock(File file, const FileStatus& status) : file_(std::move(file)), status_(status) {}
  File file_;
  FileStatus status_;
};

// Locks the directory `path` in turn. `turnstile` is a file that every run
// locking this directory names alike (the work directory's configuration).
// A run that finds the directory held locks the turnstile as well, if it can,
// and holds it while it waits; it keeps trying the directory itself all the
// while, so a turnstile that cannot be had never keeps it out. With
// `yielding` (a run that has just released the directory and takes it again
// for more of the same work) the turnstile is taken first: while a waiting
// run holds it, the directory is left to that run, for at most
// kYieldSeconds, after which the yielding run waits as any run does. So a
// run that queues up gets in after at most one turn of the yielding run for
// each run queued before it. Fails, as lock_directory does, with resource
// busy once `wait_seconds` have passed; `on_wait` is called once when the
// run has to wait.
inline constexpr int kYieldSeconds = 2;
HeldLock lock_directory_in_turn(const std::string& path, const std::string& turnstile,
                                bool yielding, int wait_seconds,
                                const std::function<void()>& on_wait, std::error_code& ec);
// The same with the turnstile's name asked of `turnstile` (at most once) only
// when the run needs it.
HeldLock lock_directory_in_turn(const std::string& path,
                                const std::function<std::string()>& turnstile, bool yielding,
                                int wait_seconds, const std::function<void()>& on_wait,
                                std::error_code& ec);

// Locks each directory of `paths` without waiting, all or none: when one is
// held elsewhere, those already locked are released and all are tried again
// after a pause, until `wait_seconds` have passed (then resource busy, none
// held). A directory is locked once however many of `paths` name it, and not
// at all when its identity is in `already_held` (two locks of one directory
// conflict even in one process). A path that is no directory, or that the
// process cannot open, is not locked. `on_wait` is called once when a
// directory is held elsewhere. `identities`, when given, receives for each
// path the identity of the directory it named, held here or not (zero for a
// path that is no directory the process can open).
std::vector<HeldLock> lock_directories_together(const std::vector<std::string>& paths,
                                                const std::vector<FileIdentity>& already_held,
                                                int wait_seconds,
                                                const std::function<void()>& on_wait,
                                                std::error_code& ec,
                                                std::vector<FileIdentity>* identities = nullptr);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_LOCK_H_
