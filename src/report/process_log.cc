#include "report/process_log.h"

#include <algorithm>

#include "base/description.h"
#include "base/run_error.h"
#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "report/clock_stamps.h"
#include "report/shown_text.h"
#include "store/lock_protocols.h"
#include "store/name_scope.h"
#include "store/replacement.h"

namespace quorvine::report {

std::string log_stamp_line(const host::ClockReading& reading) {
  std::string line = "-- File Processed on ";
  line += clock_time(reading);
  line += ' ';
  line += clock_date(reading);
  return line;
}

LogRecord LogRecord::begin(files::FileChannels& channels, std::string_view log_path,
                           store::NameScope* names, int wait_seconds,
                           const std::function<void()>& on_wait) {
  constexpr files::Mode kMode = files::Mode::kAppend;
  const Site site = sites::kLogHeadOpen;
  LogRecord record(channels, log_path);
  bool exists = false;
  record.path_ = channels.checked_path(log_path, kLogChannel, site, &exists);
  std::error_code ec;
  host::FileStatus opened;
  host::File file = host::File::open(record.path_, host::Access::kReadWrite, true, ec, &opened);
  if (!file.is_open()) {
    // As the look before a channel's open would have found it.
    channels.check_not_open_elsewhere(record.path_, kMode, site,
                                      host::status_followed(record.path_));
    raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec), site, record.path_, ec);
  }
  if (!exists && names != nullptr) names->note_present(record.path_);
  channels.check_not_open_elsewhere(record.path_, kMode, site, opened);
  if (opened.kind != host::FileKind::kRegular) return record;  // nothing to share
  record.lock_ = store::lock_opened_within(std::move(file), opened, wait_seconds, ec, on_wait);
  if (ec) {
    // A wait that ran out ends as the other lock waits end.
    raise_host_error(ec == std::errc::device_or_resource_busy
                         ? kPermissionDenied
                         : host::error_number_for(host::HostOp::kOpenCreate, ec),
                     site, record.path_, ec);
  }
  // Its length once it is this run's alone (another may have written a
  // record while this one waited), as the head's open for append reads it.
  record.size_ = record.lock_.file().size(ec);
  if (ec) raise_host_error(host::error_number_for(host::HostOp::kRead, ec), site, record.path_, ec);
  return record;
}

void LogRecord::write_lines(std::initializer_list<std::string_view> lines, Site site) {
  if (!lock_.held()) {
    channels_->open_file(log_path_, kLogChannel, files::Mode::kAppend, site);
    for (std::string_view line : lines) channels_->write_line(kLogChannel, line);
    channels_->close_file(kLogChannel);
    return;
  }
  host::FileStatus now = lock_.status();
  now.size = size_;
  channels_->open_held(log_path_, path_, kLogChannel, files::Mode::kAppend, site, lock_.file(), now,
                       starts_at_end_ ? std::optional<std::uint64_t>(size_) : std::nullopt);
  starts_at_end_ = channels_->write_position(kLogChannel) == size_;
  for (std::string_view line : lines) {
    channels_->write_line(kLogChannel, line);
    if (line.find(kEndMark) != std::string_view::npos) starts_at_end_ = false;
  }
  size_ = std::max(size_, channels_->write_position(kLogChannel));
  channels_->close_file(kLogChannel);
}

void LogRecord::write_head(host::Clock& clock, std::string_view source) {
  const std::string stamp = log_stamp_line(clock.now());
  if (source.empty()) {
    write_lines({"", stamp, "--Old DIZ"}, sites::kLogHeadOpen);
  } else {
    write_lines({"", stamp, source, "--Old DIZ"}, sites::kLogHeadOpen);
  }
}

std::string log_archive_line(std::string_view archive, std::string_view member) {
  return "--Archive " + shown_argument(archive) + ": " + shown_argument(member);
}

void LogRecord::write_new_head() { write_lines({"", "--New DIZ"}, sites::kLogNewHeadOpen); }

void LogRecord::append(std::string_view text) {
  const std::string_view bytes = text.substr(0, text.find(kEndMark));
  std::error_code ignored;
  if (lock_.held()) {
    size_ += lock_.file().write_at(size_, bytes.data(), bytes.size(), ignored);
    return;
  }
  host::File log = host::File::open(path_, host::Access::kAppend, true, ignored);
  if (!log.is_open()) return;
  log.write(bytes.data(), bytes.size(), ignored);
  log.close_checked(ignored);
}

void LogRecord::append_file(const std::string& source) {
  std::error_code ignored;
  if (!lock_.held()) {
    store::append_file(source, path_, store::AppendUntil::kFirstEndMark, ignored);
    return;
  }
  lock_.file().seek(size_, ignored);
  if (ignored) return;
  size_ += store::append_file_to(source, lock_.file(), store::AppendUntil::kFirstEndMark, ignored);
  if (ignored) starts_at_end_ = false;  // the end is not known for sure
}

}  // namespace quorvine::report
