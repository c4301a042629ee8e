// The archive mode: the FILE_ID.DIZ inside each uploaded ZIP archive cleaned
// by the run, as the BBS's upload hook calls it.
#ifndef QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_
#define QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_

#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "run/plain_run/run_driver.h"

namespace quorvine::run {

struct ArchiveOperand {
  std::string given;  // as the command line gave it (for messages)
  std::string path;   // the host path it names
};

// For each archive in order, under the work directory's lock (taken for the
// archive and released before the next): an archive that cannot be used, or
// that the run would write over (named like one of its work files where it
// works, or the log), is left exactly as it is, with the line "ARCHIVE: left
// as it is: REASON" on standard error. Otherwise its description is put into
// search_dir as FILE_ID.DIZ, the run is done as without archives (its screen
// on `console`), and the cleaned FILE_ID.DIZ of search_dir goes back into the
// archive when the list cut something from it (the passes deleted at least
// one occurrence) and it differs from what the archive held. "Unchanged" is
// said only of a description the run fetched, cleaned and copied back: a
// step of those that failed fails the call. Otherwise the
// archive stays byte for byte as it was and counts as unchanged. A rewritten
// archive keeps its modification time.
//
// The new archives wait beside the old ones in batches (at most 64 of them,
// or 32 MiB of their bytes; the same file given again first ends the batch
// that holds it), and reach the disk and take their names together
// (host::ReplacementBatch): when the batch is full, before the call ends,
// and before it ends on a failure. An archive is counted as cleaned, or left
// as it is ("changed while it was being cleaned": the name holds another
// file by then, or this one written to), or failed, when its batch is; so
// whatever the call counts as cleaned is on the disk when it returns.
//
// Returns 0 when every archive was cleaned, unchanged or left as it is, and
// ends with a one-line summary on `console`. A failure of a run, or of
// anything around it (the configuration, search_dir, writing the new
// archive), is reported as a run's failure: that archive is as it was.
// Without `exit_zero` the call then returns 255 once the archives before it
// are in place, and the rest are not looked at. With it the archive gets its "left as it is" line,
// the reason being the failure on one line (failure_reason), and the call goes on with the next and
// returns 0. `settings` are the call's; each run is told that the lock is already held. A quiet
// call passes a console that drops standard output but for the failure reports.
//
// With `description_to` (one archive), the archive's FILE_ID.DIZ as the board
// will read it (the cleaned text when the archive is rewritten, its own bytes
// otherwise) replaces that file atomically while the run still holds its
// directories' locks; an archive left as it is, or one that does not take
// its new bytes after all, leaves no such file. A failure to write it fails
// the archive's call.
int run_archive_mode(const std::vector<ArchiveOperand>& archives, host::Console& console,
                     host::Clock& clock, const RunSettings& settings, bool exit_zero = false,
                     const std::optional<std::string>& description_to = std::nullopt);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_ARCHIVE_MODE_ARCHIVE_MODE_H_
