// The processing log: per description a stamp line with the old text and
// the new text after it. This side writes the record's own lines on channel
// 9 for append; the command steps append the two texts in between.
#ifndef QUORVINE_REPORT_PROCESS_LOG_H_
#define QUORVINE_REPORT_PROCESS_LOG_H_

#include <string>
#include <string_view>

#include "files/file_channels.h"
#include "host/clock.h"
#include "host/directory.h"

namespace quorvine::report {

// "-- File Processed on 09:05:07 03-04-1996": time first, then date, both
// from the one reading, so a run that crosses midnight never pairs a time
// with the next day's date.
std::string log_stamp_line(const host::ClockReading& reading);

// Locks the log for one whole record, so that runs of other nodes sharing it
// never write into each other's records: the log is opened for append on
// its channel first (checking its name, creating it when missing, failing
// as the record's first open would) and closed, then locked, waiting as
// long as another run holds it. A log that is no regular file (the null
// device) needs no lock. A lock that fails ends the run at the record's
// first open.
host::HeldLock lock_log(files::FileChannels& channels, std::string_view log_path);

// Opens the log for append, writes an empty line, the stamp line of one
// clock reading and "--Old DIZ", closes it again.
void log_record_head(files::FileChannels& channels, std::string_view log_path, host::Clock& clock);

// Opens the log for append, writes an empty line and "--New DIZ", closes it.
void log_new_head(files::FileChannels& channels, std::string_view log_path);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_PROCESS_LOG_H_
