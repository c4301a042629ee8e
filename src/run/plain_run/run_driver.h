// The whole run: configuration, discovery, the count, one cycle per listed
// description, the completion line. One pass, nothing revisited.
#ifndef QUORVINE_RUN_PLAIN_RUN_RUN_DRIVER_H_
#define QUORVINE_RUN_PLAIN_RUN_RUN_DRIVER_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "base/run_error.h"
#include "files/file_channels.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/disk.h"
#include "report/status_screen.h"

namespace quorvine::store {
class NameScope;
}  // namespace quorvine::store

namespace quorvine::run {

inline constexpr int kNormalStatus = 0;

// How long a run waits for another run in the same work directory to end.
inline constexpr int kDefaultLockWaitSeconds = 300;

// What a cycle of the run did with the description it read from the list.
struct CycleReport {
  std::string entry;  // as listed
  // Clear when the description was cleaned and the new text copied back in
  // its place in search_dir; else the host's refusal, at `site` (the fetch
  // or the copy back).
  std::error_code error;
  Site site;
  std::string path;  // the file the failed step wrote
  // The bytes the copy back put in place of the description in search_dir,
  // when the run made it from the new text it holds; empty otherwise.
  std::optional<std::string> copied_back;
};

struct Config;

// The ad-line list as a caller keeps it across its runs: filled by the first
// run that counts it, used by the later ones.
struct HeldList {
  bool counted = false;
  float total = 0;
  std::optional<files::FileInHand> bytes;  // absent: read from the file each pass
};

struct RunSettings {
  // The configuration, when the caller has read quorvine.cfg for all its
  // runs (the archive mode, once a call); nullptr: the run reads it.
  const Config* config = nullptr;
  // The list, when the caller keeps it for all its runs (the archive mode,
  // once a call); nullptr: each run reads it.
  HeldList* list = nullptr;
  // Another run holding the work directory is waited for this long; then the
  // run ends with "Permission denied".
  int lock_wait_seconds = kDefaultLockWaitSeconds;
  // False when the caller already holds the work directory's lock for this
  // run (the archive mode holds it around each archive).
  bool lock_work_directory = true;
  // False when the new description the run puts into search_dir and
  // target_dir is a step of the caller's, not what the board reads (the
  // archive mode, whose archive is made durable): it still replaces the old
  // one atomically, but is not forced to disk.
  bool durable_copies = true;
  // --keep-layout: the listed lines are cut line by line and every other
  // byte of the description stays (no collapse, no re-wrap).
  bool keep_layout = false;
  // --keep-comments: the archive mode leaves every archive comment as it is
  // (by default its listed lines are cut, its layout kept).
  bool keep_comments = false;
  // A line each log record holds between its stamp line and "--Old DIZ"
  // (the archive mode names the archive and its member there); none when
  // empty, as in the plain run.
  std::string log_source_line;
  // False when the caller rings the bell itself (an archive call rings it
  // once, at its end).
  bool ring_bell = true;
  // False when the banner stands on the screen already, in its rows (the
  // runs of an archive call after the first): only the rows below it are
  // cleared and drawn.
  bool show_banner = true;
  // The terminal's rows the run's screen keeps to (an archive call's status
  // rows, below the lines it scrolls); the whole terminal when empty.
  std::optional<report::ScreenWindow> screen_window;
  // Called once a failure is caught, with the failure, before the report is
  // written (a quiet run lets its console speak there); may be empty.
  std::function<void(const RunError&)> before_failure_report;
  // Called once the report is written (a quiet archive call that goes on
  // hushes its console again there); may be empty.
  std::function<void()> after_failure_report;
  // Called after each description's cleaning with the number of occurrences
  // of list lines the two passes deleted from it; may be empty.
  std::function<void(std::size_t cuts)> description_cleaned;
  // Called after each cycle (the archive mode must know that the very
  // description it put in was cleaned and copied back); may be empty.
  std::function<void(const CycleReport&)> cycle_done;
};

// Runs QUORVINE in the current directory and returns the exit status: 0 after
// a normal run, 255 after a failure (reported on the console). The whole run
// holds an exclusive lock on the current directory, so two runs never mix
// their work files. A caller that holds the locks itself
// (settings.lock_work_directory false) gives its scope as `held`, so that
// the run looks names up in the directories it holds through it. What the
// run replaces goes through `disk`.
int run_quorvine(host::Console& console, host::Clock& clock, host::Disk& disk,
                 const RunSettings& settings = {}, store::NameScope* held = nullptr);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_PLAIN_RUN_RUN_DRIVER_H_
