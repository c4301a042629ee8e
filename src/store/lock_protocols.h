// The locks' protocols: a directory taken in turn, several taken together,
// over the host's one held lock (host/lock.h).
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code; nothing here throws.
#ifndef QUORVINE_STORE_LOCK_PROTOCOLS_H_
#define QUORVINE_STORE_LOCK_PROTOCOLS_H_

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "host/file_system.h"
#include "host/lock.h"

namespace quorvine::store {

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
host::HeldLock lock_directory_in_turn(const std::string& path, const std::string& turnstile,
                                      bool yielding, int wait_seconds,
                                      const std::function<void()>& on_wait, std::error_code& ec);
// The same with the turnstile's name asked of `turnstile` (at most once) only
// when the run needs it.
host::HeldLock lock_directory_in_turn(const std::string& path,
                                      const std::function<std::string()>& turnstile, bool yielding,
                                      int wait_seconds, const std::function<void()>& on_wait,
                                      std::error_code& ec);

// A directory one caller takes in turn again and again (the archive mode's
// work directory, once for each archive), as lock_directory_in_turn takes
// it, yielding from the second turn on, with the handles of the directory
// and of the turnstile kept open between the turns: a turn after the first
// costs lock calls only. The turnstile's name is asked for (at most once)
// when it is first needed.
class KeptTurns {
 public:
  KeptTurns(std::string path, std::function<std::string()> turnstile);
  // Locks the directory, failing as lock_directory_in_turn does.
  host::HeldLock take(int wait_seconds, const std::function<void()>& on_wait, std::error_code& ec);
  // Releases `lock`, taken by take(), keeping its handle for the next turn.
  void give_back(host::HeldLock lock);

 private:
  bool lock_gate();

  std::string path_;
  std::function<std::string()> turnstile_;
  bool taken_before_ = false;
  host::File directory_;
  host::FileStatus directory_status_;
  host::File gate_;
  host::FileStatus gate_status_;
};

// Locks `file`, the regular file open with `status`. When another process
// holds it, calls `on_wait` (may be empty) once and tries again until
// `wait_seconds` have passed; then fails with resource busy. On failure `ec`
// is set and `file` is closed. So a holder that never lets go costs a run its
// wait, never more.
host::HeldLock lock_opened_within(host::File file, const host::FileStatus& status, int wait_seconds,
                                  std::error_code& ec, const std::function<void()>& on_wait = {});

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
std::vector<host::HeldLock> lock_directories_together(
    const std::vector<std::string>& paths, const std::vector<host::FileIdentity>& already_held,
    int wait_seconds, const std::function<void()>& on_wait, std::error_code& ec,
    std::vector<host::FileIdentity>* identities = nullptr);

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_LOCK_PROTOCOLS_H_
