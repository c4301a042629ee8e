#include "run/archive_mode.h"

#include <exception>
#include <new>
#include <vector>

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
#include "run/run_locks.h"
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
    } catch (const RunError& error) {
      return report(error);
    } catch (const std::bad_alloc&) {
      return report(RunError{kOutOfStringSpace, sites::kStringSpace});
    } catch (...) {
      return report(RunError{kInternalError, sites::kInternalError});
    }
  }

 private:
  Outcome process_locked(const ArchiveOperand& archive) {
    const host::HeldLock lock = lock_work_directory();
    std::vector<host::HeldLock> directory_locks;  // of search_dir and target_dir
    archive::ZipArchive zip = archive::ZipArchive::open(archive.path);
    const archive::DescriptionEntry& entry = zip.description();
    if (!entry.usable()) {
      console_.write_error(shown_argument(archive.given) + ": left as it is: " +
                           entry.left_as_it_is + "\n");
      return Outcome::kLeftAsItIs;
    }
    const std::string description = put_description(entry.bytes, lock, directory_locks);
    if (run_quorvine(console_, clock_, run_settings_) != kNormalStatus) return Outcome::kFailed;
    const std::string cleaned = read_cleaned(description);
    if (cleaned == entry.bytes) return Outcome::kUnchanged;
    std::error_code ec;
    zip.replace_description(cleaned, ec);
    if (ec) {
      console_.write_error(shown_argument(archive.given) + ": not rewritten: " + ec.message() +
                           "\n");
      raise_error(host::error_number_for(host::HostOp::kWrite, ec), sites::kArchiveRewrite);
    }
    return Outcome::kCleaned;
  }

  // Waits (saying so once) while another run holds the work directory.
  // After the first archive a run that waited meanwhile goes first.
  host::HeldLock lock_work_directory() {
    return run::lock_work_directory(settings_.lock_wait_seconds, locked_before_++ > 0, [this] {
      say_waiting("Waiting for the other QUORVINE run in this directory to end....");
    });
  }

  void say_waiting(const char* line) {
    console_.write(std::string(line) + "\r\n");
    console_.flush();
  }

  // Makes `bytes` the one FILE_ID.DIZ of search_dir (read from the
  // configuration as the run reads it) and returns its host path. Other case
  // variants of the name are removed first, so the run cleans this one
  // description and logs one record. Locks search_dir and target_dir into
  // `directory_locks` first (the work directory `work_lock` holds aside).
  std::string put_description(const std::string& bytes, const host::HeldLock& work_lock,
                              std::vector<host::HeldLock>& directory_locks) {
    files::FileChannels channels;
    const Config config = read_config(channels);
    directory_locks =
        lock_description_directories(config, work_lock, settings_.lock_wait_seconds, [this] {
          say_waiting("Waiting for the other QUORVINE run using these directories to end....");
        });
    const std::string path = host::resolve_path(config.search_dir + std::string(kDescriptionSuffix));
    const host::PathParts parts = host::split_path(path);
    std::error_code ec;
    host::remove_matching(
        parts.directory,
        [&](std::string_view name) { return is_description_name(name) && name != parts.name; }, ec);
    host::write_new_file(path, bytes, ec);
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
  int locked_before_ = 0;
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
