// The archive mode: the FILE_ID.DIZ inside each uploaded archive cleaned by
// the run, as the BBS's upload hook calls it.
#ifndef QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_
#define QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_

#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/disk.h"
#include "run/plain_run/run_driver.h"

namespace quorvine::run {

struct ArchiveOperand {
  std::string given;  // as the command line gave it (for messages)
  std::string path;   // the host path it names
  // Found in a walk of a directory given: in the runs' way, it alone is
  // left as it is.
  bool walked = false;
};

// Cleans every copy of the FILE_ID.DIZ inside each archive in order (each by
// a run of its own, the copy the entry rule takes last), as the plain run
// cleans it in search_dir; every copy of FILE_ID.ANS (by rows of its screen)
// and DESC.SDI (by the keep-layout rule) and the archive comment (by the
// keep-layout rule, unless settings.keep_comments) in memory with the run's
// list, all in the one rewrite, each with a log record when something was
// cut from it; and puts the rewritten archives in place batch by
// batch (store::ReplacementBatch): what the call counts as cleaned is on the
// disk when it returns. An archive that cannot be used, or that a run would
// write over, is left as it is with the line "ARCHIVE: left as it is: REASON"
// on standard error. An archive renamed into a folder whose sync then fails
// is cleaned, with the line "ARCHIVE: replaced, but its folder was not
// forced to disk: REASON". Ends with a one-line summary on `console`.
// Returns 0; 255 after the first failure, leaving the later archives unread,
// unless `exit_zero` makes each failure a "left as it is" line and goes on;
// 255 too (0 with `exit_zero`) when a folder was not forced to disk.
//
// A directory given is walked as the preview walks it (recursive, regular
// files only, no link followed, in byte order within each directory), and
// every archive in it, told by its content, is an archive of the call; the
// other files, loose descriptions and files named like a replacement's
// temporary are passed over. The walk ends before the first archive is
// cleaned.
//
// With `description_to` (one archive), the archive's FILE_ID.DIZ as the board
// will read it (the cleaned text when the archive is rewritten, its own bytes
// otherwise) replaces that file atomically while the run still holds its
// directories' locks; an archive left as it is, or one that does not take
// its new bytes after all, leaves no such file.
//
// With `threads` above 1 the archives are read ahead on that many threads,
// each used as read only if its name still holds the same file, unchanged,
// in its turn; what the call writes and says is the same.
int run_archive_mode(std::vector<ArchiveOperand> archives, host::Console& console,
                     host::Clock& clock, host::Disk& disk, const RunSettings& settings,
                     bool exit_zero = false,
                     const std::optional<std::string>& description_to = std::nullopt,
                     unsigned threads = 1);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_
