#include "report/process_log.h"

#include "base/sites.h"
#include "report/clock_stamps.h"

namespace quorvine::report {

std::string log_stamp_line(const host::ClockReading& reading) {
  std::string line = "-- File Processed on ";
  line += clock_time(reading);
  line += ' ';
  line += clock_date(reading);
  return line;
}

void log_record_head(files::FileChannels& channels, std::string_view log_path, host::Clock& clock) {
  channels.open_file(log_path, kLogChannel, files::Mode::kAppend, sites::kLogHeadOpen);
  channels.write_line(kLogChannel, "");
  channels.write_line(kLogChannel, log_stamp_line(clock.now()));
  channels.write_line(kLogChannel, "--Old DIZ");
  channels.close_file(kLogChannel);
}

void log_new_head(files::FileChannels& channels, std::string_view log_path) {
  channels.open_file(log_path, kLogChannel, files::Mode::kAppend, sites::kLogNewHeadOpen);
  channels.write_line(kLogChannel, "");
  channels.write_line(kLogChannel, "--New DIZ");
  channels.close_file(kLogChannel);
}

}  // namespace quorvine::report
