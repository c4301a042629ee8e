// The processing log: per description a stamp line with the old text and
// the new text after it. This side writes the record's own lines on channel
// 9 for append; the command steps append the two texts in between.
#ifndef QUORVINE_REPORT_PROCESS_LOG_H_
#define QUORVINE_REPORT_PROCESS_LOG_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_channels.h"
#include "host/clock.h"
#include "host/lock.h"

namespace quorvine::store {
class NameScope;
}  // namespace quorvine::store

namespace quorvine::report {

// The channel the log is opened on.
inline constexpr int kLogChannel = 9;

// "-- File Processed on 09:05:07 03-04-1996": time first, then date, both
// from the one reading, so a run that crosses midnight never pairs a time
// with the next day's date.
std::string log_stamp_line(const host::ClockReading& reading);

// The line of an archive mode's record that names what it cleaned:
// "--Archive ARCHIVE: MEMBER" (MEMBER the entry's stored name, or
// "(comment)"), each byte outside printable ASCII as \xNN, so that no name
// can forge a record's lines.
std::string log_archive_line(std::string_view archive, std::string_view member);

// One record of the log. The log is opened once for the whole record and
// locked, so that runs of other nodes sharing it never write into each
// other's records; each part is written as if the log were opened for it
// afresh (the heads on channel 9 for append, the texts at its end), but
// through that one open. A log that is no regular file (the null device)
// needs no lock and is opened afresh for each part.
class LogRecord {
 public:
  // Opens and locks the log: checked and opened as the head's open for
  // append would (created when missing, failing as it would), then locked,
  // waiting at most `wait_seconds` while another run holds it (`on_wait`, may
  // be empty, is called before such a wait). A lock that fails ends the run
  // at the head's open; a wait that runs out ends it with "Permission
  // denied", as the run's other lock waits do. `names` (may be null) is the
  // run's scope.
  static LogRecord begin(files::FileChannels& channels, std::string_view log_path,
                         store::NameScope* names, int wait_seconds,
                         const std::function<void()>& on_wait = {});

  // An empty line, the stamp line of one clock reading, `source` when it is
  // not empty (log_archive_line), and "--Old DIZ".
  void write_head(host::Clock& clock, std::string_view source = {});
  // An empty line and "--New DIZ".
  void write_new_head();

  // The bytes of a text, before its first byte 26, at the end of the log,
  // as a command appends a file; like a command's, the outcome is not
  // examined.
  void append(std::string_view text);
  // The bytes of the regular file `source` before its first byte 26, at the
  // end of the log, as append_file (replacement.h) appends them.
  void append_file(const std::string& source);

  // The identity of the log (zero for one that is no regular file).
  host::FileIdentity identity() const { return lock_.identity(); }

 private:
  LogRecord(files::FileChannels& channels, std::string_view log_path)
      : channels_(&channels), log_path_(log_path) {}
  void write_lines(std::initializer_list<std::string_view> lines, Site site);

  files::FileChannels* channels_;
  std::string log_path_;  // as configured
  std::string path_;      // resolved
  host::HeldLock lock_;   // not held for a log that is no regular file
  std::uint64_t size_ = 0;
  // Where the next head starts when it is known without a look at the
  // log's last bytes: at the end, once the first head found no byte 26 there
  // (all written after it is text cut before its own).
  bool starts_at_end_ = false;
};

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_PROCESS_LOG_H_
