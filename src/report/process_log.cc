#include "report/process_log.h"

#include "base/run_error.h"
#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "report/clock_stamps.h"

namespace quorvine::report {
namespace {

constexpr int kLogChannel = 9;

}  // namespace

std::string log_stamp_line(const host::ClockReading& reading) {
  std::string line = "-- File Processed on ";
  line += clock_time(reading);
  line += ' ';
  line += clock_date(reading);
  return line;
}

host::HeldLock lock_log(files::FileChannels& channels, std::string_view log_path) {
  channels.open_file(log_path, kLogChannel, files::Mode::kAppend, sites::kLogHeadOpen);
  channels.close_file(kLogChannel);
  const std::string path = host::resolve_path(log_path);
  std::error_code ec;
  host::HeldLock lock = host::HeldLock::lock_file(path, ec);
  if (ec) {
    raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec), sites::kLogHeadOpen,
                     path, ec);
  }
  return lock;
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
