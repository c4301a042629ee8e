#include "run/archive_mode.h"

#include <exception>
#include <new>

#include "archive/zip_archive.h"
#include "base/run_error.h"
#include "base/sites.h"
#include "files/file_channels.h"
#include "host/directory.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "report/status_screen.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"
#include "run/options.h"
#include "run/work_files.h"

namespace quorvine::run {
namespace {

enum class Outcome { kCleaned, kUnchanged, kLeftAsItIs, kFailed };

struct Tally {
  int cleaned = 0;
  int unchanged = 0;
  int left = 0;
};

std::string summary_line(const Tally& tally) {
  return "QUORVINE archives: " + std::to_string(tally.cleaned) + " cleaned, " +
         std::to_string(tally.unchanged) + " unchanged, " + std::to_string(tally.left) +
         " left as it is\r\n";
}

class ArchiveCycle {
 public:
  ArchiveCycle(host::Console& console, host::Clock& clock, const RunSettings& settings)
      : console_(console), clock_(clock), settings_(settings) {
    run_settings_ = settings;
    run_settings_.lock_work_directory = false;
  }

  Outcome process(const ArchiveOperand& archive) {
    try {
      return process_locked(archive);
    } catch (...) {
      return report(current_failure());
    }
  }

 private:
  Outcome process_locked(const ArchiveOperand& archive) {
    const host::HeldLock lock = lock_work_directory();
    archive::ZipArchive zip = archive::ZipArchive::open(archive.path);
    const archive::DescriptionEntry& entry = zip.description();
    if (!entry.usable()) return left(archive, entry.left_as_it_is);
    const Config config = read_configuration();
    if (const char* place = run_file_at(archive.path, config)) return left(archive, place);
    const std::string description = put_description(config, entry.bytes);
    std::vector<CycleReport> cycles;
    RunSettings run_settings = run_settings_;
    run_settings.cycle_done = [&cycles](const CycleReport& cycle) { cycles.push_back(cycle); };
    if (run_quorvine(console_, clock_, run_settings) != kNormalStatus) return Outcome::kFailed;
    expect_cleaned(cycles, host::split_path(description).name);
    const std::string cleaned = read_cleaned(description);
    if (cleaned == entry.bytes) return Outcome::kUnchanged;
    std::error_code ec;
    zip.replace_description(cleaned, ec);
    if (ec) {
      console_.write_error(shown_argument(archive.given) + ": not rewritten: " + ec.message() +
                           "\n");
      raise_error(host::error_number_for(host::HostOp::kWrite, ec), sites::kArchiveRewrite);
    }
    if (!entry.usable()) return left(archive, entry.left_as_it_is);
    return Outcome::kCleaned;
  }

  // The configuration, read as the run reads it.
  static Config read_configuration() {
    files::FileChannels channels;
    return read_config(channels);
  }

  Outcome left(const ArchiveOperand& archive, const std::string& reason) {
    console_.write_error(shown_argument(archive.given) + ": left as it is: " + reason + "\n");
    return Outcome::kLeftAsItIs;
  }

  // Why the archive at `path` stands where the run reads, writes or deletes
  // one of its own files, or nullptr. A run's steps would replace, delete or
  // append to it.
  static const char* run_file_at(const std::string& path, const Config& config) {
    const host::PathParts parts = host::split_path(path);
    std::error_code ec;
    const host::FileIdentity directory = host::identity_of_directory(parts.directory, ec);
    if (ec) return nullptr;  // then it was never opened either
    const auto is_directory = [&](const std::string& host_directory) {
      std::error_code other_ec;
      const host::FileIdentity other = host::identity_of_directory(host_directory, other_ec);
      return !other_ec && other == directory;
    };
    if (is_description_name(parts.name)) {
      if (is_directory(description_directory(config.search_dir))) {
        return "it is the FILE_ID.DIZ of search_dir";
      }
      if (is_directory(description_directory(config.target_dir))) {
        return "it is the FILE_ID.DIZ of target_dir";
      }
    }
    if (is_directory(".")) {
      for (const char* work_file : {kWorkListName, kWorkCopyName, kOldCopyName, kNewFileName}) {
        if (host::equal_ignoring_case(parts.name, work_file)) return "it is a work file of the run";
      }
    }
    if (!config.log_path.empty()) {
      const host::FileStatus log = host::status_followed(host::resolve_path(config.log_path));
      if (log.kind == host::FileKind::kRegular &&
          log.identity == host::status_followed(path).identity) {
        return "it is the log";
      }
    }
    return nullptr;
  }

  // The host directory that holds a configured directory's description.
  static std::string description_directory(const std::string& configured) {
    return host::split_path(host::resolve_path(configured + std::string(kDescriptionSuffix)))
        .directory;
  }

  // The run must have cleaned the description `name` and copied it back:
  // otherwise what search_dir holds is not the cleaned text, and the
  // archive's call fails where the run's step did.
  static void expect_cleaned(const std::vector<CycleReport>& cycles, const std::string& name) {
    for (const CycleReport& cycle : cycles) {
      if (cycle.entry != name) continue;
      if (!cycle.error) return;
      raise_error(host::error_number_for(host::HostOp::kWrite, cycle.error), cycle.site);
    }
    raise_error(kFileNotFound, sites::kFetchDescription);
  }

  // Waits (saying so once) while another run holds the work directory.
  host::HeldLock lock_work_directory() {
    std::error_code ec;
    host::HeldLock lock = host::HeldLock::lock_directory(
        ".", settings_.lock_wait_seconds,
        [this] {
          console_.write("Waiting for the other QUORVINE run in this directory to end....\r\n");
          console_.flush();
        },
        ec);
    if (ec) {
      raise_error(ec == std::errc::device_or_resource_busy
                      ? kPermissionDenied
                      : host::error_number_for(host::HostOp::kOpenInput, ec),
                  sites::kWorkDirectoryLock);
    }
    return lock;
  }

  // Makes `bytes` the one FILE_ID.DIZ of search_dir and returns its host
  // path. Other case variants of the name are removed first, so the run
  // cleans this one description and logs one record; one that cannot be
  // removed fails the call before anything is written.
  std::string put_description(const Config& config, const std::string& bytes) {
    const std::string path = host::resolve_path(config.search_dir + std::string(kDescriptionSuffix));
    const host::PathParts parts = host::split_path(path);
    std::error_code ec;
    host::remove_matching(
        parts.directory,
        [&](std::string_view name) { return is_description_name(name) && name != parts.name; }, ec);
    if (!ec) host::write_new_file(path, bytes, ec);
    if (ec) {
      raise_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                  sites::kArchiveDescriptionPut);
    }
    return path;
  }

  // The description at `path` after the run, at most kMaxWorkCopy bytes.
  static std::string read_cleaned(const std::string& path) {
    std::error_code ec;
    host::File file = host::File::open_regular_source(path, ec);
    std::string bytes(kMaxWorkCopy, '\0');
    if (file.is_open()) bytes.resize(file.read(bytes.data(), bytes.size(), ec));
    if (ec) {
      raise_error(host::error_number_for(host::HostOp::kOpenInput, ec),
                  sites::kArchiveDescriptionRead);
    }
    return bytes;
  }

  // A failure outside the runs, reported as a run reports one, below
  // whatever the screen shows.
  Outcome report(const RunError& error) {
    if (settings_.before_failure_report) settings_.before_failure_report();
    files::FileChannels channels;
    report::StatusScreen screen(console_);
    screen.move_cursor(screen.text_rows(), 1);
    fail_run(error, screen, channels, console_);
    return Outcome::kFailed;
  }

  host::Console& console_;
  host::Clock& clock_;
  const RunSettings& settings_;
  RunSettings run_settings_;
};

}  // namespace

int run_archive_mode(const std::vector<ArchiveOperand>& archives, host::Console& console,
                     host::Clock& clock, const RunSettings& settings) {
  ArchiveCycle cycle(console, clock, settings);
  Tally tally;
  for (const ArchiveOperand& archive : archives) {
    switch (cycle.process(archive)) {
      case Outcome::kFailed:
        return kFailureStatus;
      case Outcome::kCleaned:
        ++tally.cleaned;
        break;
      case Outcome::kUnchanged:
        ++tally.unchanged;
        break;
      case Outcome::kLeftAsItIs:
        ++tally.left;
        break;
    }
  }
  console.write(summary_line(tally));
  console.flush();
  return kNormalStatus;
}

}  // namespace quorvine::run
