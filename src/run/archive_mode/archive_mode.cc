#include "run/archive_mode/archive_mode.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "archive/uploaded_archive.h"
#include "base/run_error.h"
#include "base/sites.h"
#include "files/file_channels.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "host/lock.h"
#include "host/working_dir.h"
#include "report/progress_line.h"
#include "report/shown_text.h"
#include "report/status_screen.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"
#include "run/run_locks.h"
#include "run/work_files.h"
#include "store/listing.h"
#include "store/name_scope.h"
#include "store/ordered_pool.h"
#include "store/replacement.h"

namespace quorvine::run {
namespace {

// kStaged: rewritten, the new archive waiting in the batch for its place.
enum class Outcome { kStaged, kUnchanged, kLeftAsItIs, kFailed };

// At most this many rewritten archives, or this many of their bytes, wait
// for their forced writes together; each holds its new file
// open till then, well under any limit of open files.
constexpr std::size_t kBatchArchives = 64;
constexpr std::uint64_t kBatchBytes = 32 << 20;

// An archive read ahead of its turn on the pool's threads, with what stood
// at its name then; no archive when what stood there changed during the
// reading, or the reading failed (it is read again in its turn).
struct ReadAhead {
  const ArchiveOperand* archive = nullptr;
  host::FileStatus status;
  std::optional<archive::UploadedArchive> upload;
};

bool same_file(const host::FileStatus& a, const host::FileStatus& b) {
  return a.kind == host::FileKind::kRegular && b.kind == a.kind && a.identity == b.identity &&
         a.size == b.size && a.modified == b.modified;
}

// On a thread of the pool: reads only, tells nothing.
ReadAhead read_ahead(const std::string& path) {
  ReadAhead read;
  read.status = host::status_no_follow(path);
  try {
    read.upload.emplace(archive::UploadedArchive::open(path));
    if (!same_file(read.status, host::status_no_follow(path))) read.upload.reset();
  } catch (...) {
    read.upload.reset();
  }
  return read;
}

// The archives read ahead of their turn: two a thread.
constexpr std::size_t kReadAheadPerThread = 2;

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

bool same_directory(const std::string& a, const std::string& b) {
  std::error_code a_ec, b_ec;
  const host::FileIdentity first = host::identity_of_directory(a, a_ec);
  const host::FileIdentity second = host::identity_of_directory(b, b_ec);
  return !a_ec && !b_ec && first == second;
}

// Why an archive is in the runs' way, as said of it and of the other
// archives of the call.
struct InTheWay {
  const char* itself;
  const char* others;
};
constexpr InTheWay kNamedLikeAWorkFile{
    "named like a work file of the run",
    "another archive given is named like a work file of the run"};
constexpr InTheWay kTheLog{"it is the run's log", "another archive given is the run's log"};

// Why the run would write over, delete or append to the archive at `path`,
// or nullptr: it is named like one of the run's own work files in the work
// directory, or like the description in search_dir or target_dir, or it is
// the log (by any name).
const InTheWay* collision_of(const std::string& path, const Config& config) {
  const host::PathParts parts = host::split_path(path);
  if (is_description_name(parts.name) &&
      (same_directory(parts.directory, description_directory(config.search_dir)) ||
       same_directory(parts.directory, description_directory(config.target_dir)))) {
    return &kNamedLikeAWorkFile;
  }
  if (is_work_file_name(parts.name) && same_directory(parts.directory, ".")) {
    return &kNamedLikeAWorkFile;
  }
  if (!config.log_path.empty()) {
    const host::FileStatus log = host::status_followed(host::resolve_path(config.log_path));
    if (log.kind == host::FileKind::kRegular &&
        log.identity == host::status_followed(path).identity) {
      return &kTheLog;
    }
  }
  return nullptr;
}

// One archive call. Each archive is cleaned under the work directory's lock,
// taken for it and released before the next; each run is told the lock is
// held. An archive named like a work file where the run writes it, or the
// log, keeps every run of the call from being done. "Unchanged" is said
// only of a description the run fetched, cleaned and copied back; a step of
// those that failed fails the archive. A description is put back only when
// the list cut something from it and it differs from what the archive held,
// with the archive's modification time kept.
//
// The rewritten archives wait beside the old ones in a batch of at most
// kBatchArchives or kBatchBytes; the same file given again first ends the
// batch that holds it. An archive is counted (cleaned, left as it is when
// changed meanwhile, or failed) when its batch is put in place: when it is
// full, at the end of the call, and before the call ends on a failure. A
// failure of a run or of anything around it is reported as a run's failure
// (with `exit_zero`, as that archive's line, failure_reason).
class ArchiveCall {
 public:
  ArchiveCall(host::Console& console, host::Clock& clock, const RunSettings& settings,
              bool exit_zero)
      : console_(console), clock_(clock), settings_(settings), exit_zero_(exit_zero) {
    run_settings_ = settings;
    run_settings_.lock_work_directory = false;
    // The archive is what the board reads, and it is made durable; the
    // description's copies in search_dir and target_dir are steps.
    run_settings_.durable_copies = false;
    run_settings_.before_failure_report = [this](const RunError& error) {
      failure_ = error;
      if (settings_.before_failure_report) settings_.before_failure_report(error);
    };
    run_settings_.description_cleaned = [this](std::size_t cuts) { cuts_ += cuts; };
  }

  // Cleans `archive` and counts what became of it; a rewritten one is
  // counted when its batch is put in place. False when the call ends here:
  // a failure without --exit-zero (what was staged before is put in place
  // first).
  bool clean(const ArchiveOperand& archive, ReadAhead* read = nullptr) {
    // The same file given again is read as the batch leaves it.
    if (batch_.size() > 0 && batch_.replaces(host::status_no_follow(archive.path).identity) &&
        !commit()) {
      return false;
    }
    switch (process(archive, read)) {
      case Outcome::kFailed:
        if (!exit_zero_) {
          commit(/*failed=*/true);
          return false;
        }
        ++tally_.left;
        break;
      case Outcome::kStaged:
        staged_.push_back(archive);
        break;
      case Outcome::kUnchanged:
        ++tally_.unchanged;
        break;
      case Outcome::kLeftAsItIs:
        ++tally_.left;
        break;
    }
    if (batch_.size() < kBatchArchives && batch_.bytes() < kBatchBytes) return true;
    return commit();
  }

  // Puts the batch's archives in place and counts them. False when one
  // could not be put there and the call ends (without --exit-zero): the
  // first such failure is the call's report, unless `failed` says the call
  // ends on one reported already; any other is a "not rewritten" line.
  bool commit(bool failed = false) {
    const std::vector<store::ReplacementBatch::Outcome> outcomes = batch_.commit();
    const std::vector<ArchiveOperand> staged = std::move(staged_);
    staged_.clear();
    for (std::size_t i = 0; i < staged.size(); ++i) {
      switch (outcomes[i].result) {
        case store::ReplacementBatch::Result::kReplaced:
          ++tally_.cleaned;
          break;
        case store::ReplacementBatch::Result::kChanged:
          left_as_it_is(staged[i], archive::kChangedMeanwhile);
          ++tally_.left;
          break;
        case store::ReplacementBatch::Result::kFailed:
          if (failed && !exit_zero_) {
            not_rewritten(staged[i], outcomes[i].error);
            break;
          }
          report(rewrite_failure(staged[i], outcomes[i].error));
          after_failure(staged[i]);
          ++tally_.left;
          failed = true;
          break;
      }
    }
    return !failed || exit_zero_;
  }

  const Tally& tally() const { return tally_; }

  // Archives that stand where the runs write (named like a work file of the
  // run where it writes it, or the log): every run of the call would write
  // over them. A configuration that cannot be read names none; the runs
  // then fail.
  std::vector<const InTheWay*> in_the_runs_way(const std::vector<ArchiveOperand>& archives) {
    std::vector<const InTheWay*> in_way(archives.size(), nullptr);
    try {
      files::FileChannels channels;
      const Config config = read_config(channels);
      for (std::size_t i = 0; i < archives.size(); ++i) {
        in_way[i] = collision_of(archives[i].path, config);
      }
    } catch (const RunError&) {
    }
    return in_way;
  }

  void left_as_it_is(const ArchiveOperand& archive, const std::string& reason) {
    console_.write_error(report::shown_argument(archive.given) + ": left as it is: " + reason +
                         "\n");
  }

  // True when the last thing on standard output is a run's screen, which
  // ends with the bell after its last line end.
  bool screen_ended_with_bell() const { return bell_last_; }

 private:
  Outcome process(const ArchiveOperand& archive, ReadAhead* read) {
    failure_ = RunError{kInternalError, sites::kInternalError};
    cuts_ = 0;
    Outcome outcome;
    try {
      outcome = process_locked(archive, read);
    } catch (...) {
      outcome = report(current_failure());
    }
    if (outcome == Outcome::kFailed) after_failure(archive);
    return outcome;
  }

  // With --exit-zero, the line of an archive whose failure was reported.
  void after_failure(const ArchiveOperand& archive) {
    if (!exit_zero_) return;
    // A work file is named from the work directory, which a log does not
    // show.
    if (!failure_.path.empty() && host::is_relative_path(failure_.path)) {
      failure_.path = host::from_directory(host::current_directory(), failure_.path);
    }
    left_as_it_is(archive, failure_reason(failure_));
  }

  // The failure of writing `archive` anew, refused with `ec`; said on
  // standard error first unless --exit-zero gives the archive its line.
  RunError rewrite_failure(const ArchiveOperand& archive, const std::error_code& ec) {
    if (!exit_zero_) not_rewritten(archive, ec);
    return RunError{host::error_number_for(host::HostOp::kWrite, ec), sites::kArchiveRewrite,
                    archive.path, ec.message()};
  }

  void not_rewritten(const ArchiveOperand& archive, const std::error_code& ec) {
    console_.write_error(report::shown_argument(archive.given) +
                         ": not rewritten: " + ec.message() + "\n");
  }

  // The archive, read ahead when it was (`read`), is used as it was read
  // only when its name still holds the same file, unchanged; else it is
  // read again now.
  Outcome process_locked(const ArchiveOperand& archive, ReadAhead* read) {
    // This archive's run: its locks, and the names in what they hold.
    store::NameScope names;
    names.hold(lock_work_directory(), ".");
    archive::UploadedArchive upload =
        read != nullptr && same_file(read->status, host::status_no_follow(archive.path))
            ? std::move(*read->upload)
            : archive::UploadedArchive::open(archive.path);
    const archive::DescriptionEntry& entry = upload.description();
    if (!entry.usable()) {
      left_as_it_is(archive, entry.left_as_it_is);
      return Outcome::kLeftAsItIs;
    }
    // The configuration is read once a call, by its first run that gets
    // this far (again by the next when it cannot be read).
    if (!config_) {
      files::FileChannels channels(&names);
      config_ = read_config(channels);
    }
    const Config& config = *config_;
    lock_directories(config, names);
    const std::string description = put_description(config, entry.bytes, names);
    std::vector<CycleReport> cycles;
    RunSettings run_settings = run_settings_;
    run_settings.config = &config;
    run_settings.cycle_done = [&cycles](const CycleReport& cycle) { cycles.push_back(cycle); };
    if (run_quorvine(console_, clock_, run_settings, &names) != kNormalStatus) {
      bell_last_ = false;
      return Outcome::kFailed;
    }
    bell_last_ = true;
    CycleReport& cycle = expect_cleaned(cycles, host::split_path(description).name);
    const std::string cleaned =
        cycle.copied_back ? std::move(*cycle.copied_back) : read_cleaned(description);
    // Re-wrapping alone is no reason to give an upload a new size, hash
    // and time: only a description the list cut something from is put back.
    if (cuts_ == 0 || cleaned == entry.bytes) return Outcome::kUnchanged;
    std::error_code ec;
    upload.replace_description(cleaned, batch_, ec);
    if (ec) throw rewrite_failure(archive, ec);
    return Outcome::kStaged;
  }

  // The run must have cleaned the description `name` and copied it back:
  // otherwise what search_dir holds is not the cleaned text, and the
  // archive's call fails where the run's step did.
  static CycleReport& expect_cleaned(std::vector<CycleReport>& cycles, const std::string& name) {
    for (CycleReport& cycle : cycles) {
      if (cycle.entry != name) continue;
      if (!cycle.error) return cycle;
      raise_host_error(host::error_number_for(host::HostOp::kWrite, cycle.error), cycle.site,
                       cycle.path, cycle.error);
    }
    raise_host_error(kFileNotFound, sites::kFetchDescription, name);
  }

  // Waits (saying so once) while another run holds the work directory.
  // After the first archive a run that waited meanwhile goes first.
  host::HeldLock lock_work_directory() {
    return run::lock_work_directory(settings_.lock_wait_seconds, locked_before_++ > 0, [this] {
      say_waiting("Waiting for the other QUORVINE run in this directory to end....");
    });
  }

  // Locks search_dir and target_dir (the work directory `names` holds
  // aside) until the cleaned description is read back.
  void lock_directories(const Config& config, store::NameScope& names) {
    lock_description_directories(config, names, settings_.lock_wait_seconds, [this] {
      say_waiting("Waiting for the other QUORVINE run using these directories to end....");
    });
  }

  void say_waiting(const char* line) {
    console_.write(std::string(line) + "\r\n");
    console_.flush();
  }

  // Makes `bytes` the one FILE_ID.DIZ of search_dir and returns its host
  // path. Other case variants of the name are removed first, so the run
  // cleans this one description and logs one record; one that cannot be
  // removed fails the call before anything is written.
  static std::string put_description(const Config& config, const std::string& bytes,
                                     store::NameScope& names) {
    const std::string path = names.resolve(config.search_dir + std::string(kDescriptionSuffix));
    const host::PathParts parts = host::split_path(path);
    std::error_code ec;
    store::remove_matching(
        parts.directory,
        [&](std::string_view name) { return is_description_name(name) && name != parts.name; }, ec,
        &names);
    if (ec) {
      raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                       sites::kArchiveDescriptionPut, parts.directory, ec);
    }
    // Through a temporary file: a run cut short here leaves the old
    // description or this one whole.
    store::replace_with_bytes(bytes, parts.directory, parts.name, ec, store::Durability::kWorkFile,
                              &names);
    if (ec) {
      raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                       sites::kArchiveDescriptionPut, path, ec);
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
      raise_host_error(host::error_number_for(host::HostOp::kOpenInput, ec),
                       sites::kArchiveDescriptionRead, path, ec);
    }
    return bytes;
  }

  // A failure outside the runs, reported as a run reports one, below
  // whatever the screen shows.
  Outcome report(const RunError& error) {
    failure_ = error;
    bell_last_ = false;
    if (settings_.before_failure_report) settings_.before_failure_report(error);
    files::FileChannels channels;
    report::StatusScreen screen(console_);
    screen.move_cursor(screen.text_rows(), 1);
    fail_run(error, screen, channels, console_);
    if (settings_.after_failure_report) settings_.after_failure_report();
    return Outcome::kFailed;
  }

  host::Console& console_;
  host::Clock& clock_;
  const RunSettings& settings_;
  const bool exit_zero_;
  RunSettings run_settings_;
  std::optional<Config> config_;
  RunError failure_;
  Tally tally_;
  // The rewritten archives waiting for their place, and their operands.
  store::ReplacementBatch batch_;
  std::vector<ArchiveOperand> staged_;
  std::size_t cuts_ = 0;
  bool bell_last_ = false;
  int locked_before_ = 0;
};

}  // namespace

int run_archive_mode(const std::vector<ArchiveOperand>& archives, host::Console& real_console,
                     host::Clock& clock, const RunSettings& settings, bool exit_zero,
                     unsigned threads) {
  // A long call's progress on standard error (never under --quiet, whose
  // console tells no terminal).
  report::ProgressConsole console(real_console, clock, "archives", archives.size(), true);
  ArchiveCall call(console, clock, settings, exit_zero);
  // One archive in the runs' way keeps every run of the call from being
  // done, so that none writes over it.
  const std::vector<const InTheWay*> in_way = call.in_the_runs_way(archives);
  const auto first = std::find_if(in_way.begin(), in_way.end(),
                                  [](const InTheWay* way) { return way != nullptr; });
  if (first != in_way.end()) {
    Tally tally;
    for (std::size_t i = 0; i < archives.size(); ++i) {
      call.left_as_it_is(archives[i], in_way[i] ? in_way[i]->itself : (*first)->others);
      ++tally.left;
    }
    console.write(summary_line(tally));
    console.flush();
    return kNormalStatus;
  }
  // The archives are read ahead on the pool's threads and cleaned, logged
  // and rewritten here, one after the other in their order. One archive is
  // read here alone, and so is each with one thread.
  if (archives.size() == 1) threads = 1;
  bool went_on = true;
  store::OrderedPool<const ArchiveOperand*, ReadAhead> pool(
      threads,
      [threads](const ArchiveOperand*& archive) {
        ReadAhead read = threads > 1 ? read_ahead(archive->path) : ReadAhead{};
        read.archive = archive;
        return read;
      },
      [&](ReadAhead& read) {
        if (!went_on) return;
        went_on = call.clean(*read.archive, read.upload ? &read : nullptr);
        console.step();
      },
      kReadAheadPerThread * threads);
  for (const ArchiveOperand& archive : archives) {
    pool.submit(&archive);
    if (!went_on) return kFailureStatus;
  }
  pool.finish();
  if (!went_on || !call.commit()) return kFailureStatus;
  console.finish();
  // Redirected, the summary starts a line of its own after the bell.
  if (call.screen_ended_with_bell() && !console.output_is_terminal()) console.write("\r\n");
  console.write(summary_line(call.tally()));
  console.flush();
  return kNormalStatus;
}

}  // namespace quorvine::run
