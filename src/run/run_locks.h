// The locks a run holds so that runs of several nodes never mix their
// files: its work directory's, taken in turn (the work directory's
// configuration is the turnstile), and once the configuration is read those
// of search_dir and target_dir, which nodes with work directories of their
// own may share.
#ifndef QUORVINE_RUN_RUN_LOCKS_H_
#define QUORVINE_RUN_RUN_LOCKS_H_

#include <functional>
#include <vector>

#include "host/lock.h"
#include "run/config.h"
#include "store/lock_protocols.h"

namespace quorvine::store {
class NameScope;
}  // namespace quorvine::store

namespace quorvine::run {

// Locks the current (work) directory, waiting at most `wait_seconds` for
// another run and calling `on_wait` once if it has to wait. With `yielding`
// (a run that has just released it and takes it again for more of the same
// work) a run that waited meanwhile goes first. Ends the run with
// "Permission denied" when the wait runs out, with the host's error when
// the directory cannot be locked at all.
host::HeldLock lock_work_directory(int wait_seconds, bool yielding,
                                   const std::function<void()>& on_wait);

// The same, for a caller that takes the work directory once for each of its
// runs (the archive mode): the handles are kept in `turns` between them, and
// every turn after the first yields.
host::HeldLock lock_work_directory(store::KeptTurns& turns, int wait_seconds,
                                   const std::function<void()>& on_wait);
// The turns of the work directory, its configuration the turnstile.
store::KeptTurns work_directory_turns();

// Locks the directories of the configuration's search_dir and target_dir
// (each once; not a directory `names` holds already, the work directory),
// all or none, waiting as lock_work_directory does, and hands the locks to
// `names` with the names the run gives those directories.
void lock_description_directories(const Config& config, store::NameScope& names, int wait_seconds,
                                  const std::function<void()>& on_wait);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_RUN_LOCKS_H_
