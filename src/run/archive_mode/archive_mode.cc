#include "run/archive_mode/archive_mode.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/recognizer.h"
#include "archive/uploaded_archive.h"
#include "base/run_error.h"
#include "base/sites.h"
#include "clean/ansi_description.h"
#include "clean/cleaning.h"
#include "clean/kept_layout.h"
#include "clean/prepared_list.h"
#include "files/file_channels.h"
#include "host/environment.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "host/lock.h"
#include "host/path_facts.h"
#include "host/working_dir.h"
#include "report/process_log.h"
#include "report/progress_line.h"
#include "report/shown_text.h"
#include "report/status_screen.h"
#include "run/check/check_list.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"
#include "run/preview/preview.h"
#include "run/quiet_console.h"
#include "run/run_locks.h"
#include "run/work_files.h"
#include "store/listing.h"
#include "store/name_scope.h"
#include "store/ordered_pool.h"
#include "store/replacement.h"
#include "store/tree_walk.h"

namespace quorvine::run {
namespace {

// kStaged: rewritten, the new archive waiting in the batch for its place.
enum class Outcome { kStaged, kUnchanged, kLeftAsItIs, kFailed };

// At most this many rewritten archives, or this many of their bytes, wait
// for their forced writes together; each holds its new file
// open till then, well under any limit of open files.
constexpr std::size_t kBatchArchives = 64;
// What a run holds open at most besides the batch's new archives, and more.
constexpr std::size_t kRunDescriptors = 16;
constexpr std::uint64_t kBatchBytes = 32 << 20;
// A run's rows on the call's screen: the banner, the run's steps, and the
// row its last line end lands on.
constexpr int kRunRows = 14;

// The terminal's text rows when a call draws its own screen there: the
// archives' lines scroll in the rows at the top, and below them stand the
// current archive's name and the runs' rows. 0 when standard output is no
// terminal or the terminal is too short for one line above the rest.
int call_screen_rows(const host::Console& console) {
  if (!console.output_is_terminal()) return 0;
  const int rows = console.size().rows - 1;
  return rows >= kRunRows + 2 ? rows : 0;
}

// The console of the runs after the first on the call's screen: they draw
// there, but a failure's report waits for no key, as the call goes on or
// ends without one.
class NoKeyConsole final : public host::Console {
 public:
  explicit NoKeyConsole(host::Console& real) : real_(real) {}

  bool output_is_terminal() const override { return real_.output_is_terminal(); }
  bool input_is_terminal() const override { return false; }
  bool errors_is_terminal() const override { return real_.errors_is_terminal(); }
  host::ConsoleSize size() const override { return real_.size(); }
  bool utf8() const override { return real_.utf8(); }
  void write(std::string_view bytes) override { real_.write(bytes); }
  void flush() override { real_.flush(); }
  void write_error(std::string_view bytes) override { real_.write_error(bytes); }
  void wait_for_key() override {}
  void set_terminal_undo(std::string_view bytes) override { real_.set_terminal_undo(bytes); }

 private:
  host::Console& real_;
};

struct InTheWay;

// An archive read ahead of its turn on the pool's threads, with what stood
// at its name then; no archive when what stood there changed during the
// reading, or the reading failed (it is read again in its turn).
struct ReadAhead {
  const ArchiveOperand* archive = nullptr;
  const InTheWay* in_way = nullptr;  // left as it is in its turn, unread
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

// A refusal that the new archives waiting in a batch may be the cause of.
bool wants_room(const std::error_code& ec) {
  return ec == std::errc::no_space_on_device || ec == std::errc::too_many_files_open ||
         ec == std::errc::too_many_files_open_in_system;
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
constexpr InTheWay kTheRunsFile{"it is one of the run's own files",
                                "another archive given is one of the run's own files"};
constexpr InTheWay kNamedLikeATemporary{
    "named like a temporary file of the run",
    "another archive given is named like a temporary file of the run"};

// What the runs of a call write over, delete or append to, looked up once
// a call: the folders where they write their work files and descriptions,
// the log, and the files that stand there under the run's names.
class RunsOwnFiles {
 public:
  explicit RunsOwnFiles(const Config& config)
      : work_(identity_of(".")),
        search_(identity_of(description_directory(config.search_dir))),
        target_(identity_of(description_directory(config.target_dir))) {
    if (!config.log_path.empty()) {
      const host::FileStatus log = host::status_followed(host::resolve_path(config.log_path));
      if (log.kind == host::FileKind::kRegular) log_ = log.identity;
    }
    // The same file under another name: a second link, or (on Windows) a
    // name Win32 maps to it.
    struct Place {
      std::string directory;
      bool (*mine)(std::string_view);
    };
    const Place places[] = {
        {".",
         [](std::string_view n) {
           return is_work_file_name(n) || host::equal_ignoring_case(n, kConfigName);
         }},
        {description_directory(config.search_dir), is_description_name},
        {description_directory(config.target_dir), is_description_name},
    };
    for (const Place& place : places) {
      std::error_code ec;
      for (const std::string& own : store::list_regular_files(place.directory, place.mine, ec)) {
        own_.push_back(host::status_followed(host::join_path(place.directory, own)).identity);
      }
    }
  }

  // Why the run would write over, delete or append to the archive at
  // `path`, or nullptr: it is named like one of the run's own work files in
  // the work directory, or like the description in search_dir or
  // target_dir, or it is the log or one of those files (by any name).
  const InTheWay* collision_of(const std::string& path) {
    const host::PathParts parts = host::split_path(path);
    const std::string_view name = host::name_as_opened(parts.name);
    if (is_description_name(name)) {
      const std::optional<host::FileIdentity> folder = folder_of(parts.directory);
      if (folder && (folder == search_ || folder == target_)) return &kNamedLikeAWorkFile;
    }
    if ((is_work_file_name(name) || host::equal_ignoring_case(name, kConfigName)) && work_ &&
        folder_of(parts.directory) == work_) {
      return &kNamedLikeAWorkFile;
    }
    // Wherever it stands: the sweep of any rewrite in its folder takes it
    // for a leftover of a killed call.
    if (store::is_temporary_name(name)) return &kNamedLikeATemporary;
    const host::FileStatus archive = host::status_followed(path);
    if (archive.kind != host::FileKind::kRegular) return nullptr;
    if (log_ && *log_ == archive.identity) return &kTheLog;
    if (std::find(own_.begin(), own_.end(), archive.identity) != own_.end()) return &kTheRunsFile;
    return nullptr;
  }

 private:
  static std::optional<host::FileIdentity> identity_of(const std::string& directory) {
    std::error_code ec;
    const host::FileIdentity identity = host::identity_of_directory(directory, ec);
    if (ec) return std::nullopt;
    return identity;
  }
  // The archives of a call stand in a few folders: the last one asked
  // about is kept.
  std::optional<host::FileIdentity> folder_of(const std::string& directory) {
    if (!last_folder_ || last_folder_->first != directory) {
      last_folder_.emplace(directory, identity_of(directory));
    }
    return last_folder_->second;
  }

  const std::optional<host::FileIdentity> work_;
  const std::optional<host::FileIdentity> search_;
  const std::optional<host::FileIdentity> target_;
  std::optional<host::FileIdentity> log_;
  std::vector<host::FileIdentity> own_;
  std::optional<std::pair<std::string, std::optional<host::FileIdentity>>> last_folder_;
};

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
// The archives of the call: each operand that is a directory replaced by
// the archives the walk finds below it. A directory (or one below it) that
// cannot be read gets its "left as it is" line and counts as left in `left`.
// The operands stay where they are until the first directory: a call names
// thousands of archives, and holds each name once.
std::vector<ArchiveOperand> expanded(std::vector<ArchiveOperand> operands, host::Console& console,
                                     int& left) {
  std::optional<std::vector<ArchiveOperand>> grown;
  auto trouble = [&](const std::string& shown, const std::error_code& ec) {
    console.write_error(report::shown_argument(shown) +
                        ": left as it is: cannot be read: " + ec.message() + "\n");
    ++left;
  };
  for (std::size_t i = 0; i < operands.size(); ++i) {
    ArchiveOperand& operand = operands[i];
    if (host::status_followed(operand.path).kind != host::FileKind::kDirectory) {
      if (grown) grown->push_back(std::move(operand));
      continue;
    }
    if (!grown) {
      grown.emplace(std::make_move_iterator(operands.begin()),
                    std::make_move_iterator(operands.begin() + static_cast<std::ptrdiff_t>(i)));
    }
    std::vector<ArchiveOperand>& archives = *grown;
    // A found path as the operand was given.
    auto given = [&](const std::string& path) {
      return operand.given + path.substr(std::min(path.size(), operand.path.size()));
    };
    store::TreeWalkCalls calls;
    calls.wanted = [](std::string_view name) {
      return !store::is_temporary_name(name) && !is_description_name(name);
    };
    calls.found = [&](const std::string& path, host::File& file, const host::FileStatus& status,
                      std::error_code ec) {
      if (!file.is_open()) return trouble(given(path), ec);
      if (status.kind != host::FileKind::kRegular) return;
      const archive::Recognition recognized = archive::recognize_file(file, status.size, ec);
      if (ec) return trouble(given(path), ec);
      if (recognized.kind == archive::ArchiveKind::kNone) return;
      archives.push_back(ArchiveOperand{given(path), path, true});
    };
    calls.trouble = [&](const std::string& path, std::error_code ec) { trouble(given(path), ec); };
    std::error_code ec;
    if (!store::walk_tree(operand.path, calls, ec)) trouble(operand.given, ec);
  }
  return grown ? std::move(*grown) : std::move(operands);
}

class ArchiveCall {
 public:
  ArchiveCall(host::Console& console, host::Clock& clock, host::Disk& disk,
              const RunSettings& settings, bool exit_zero,
              const std::optional<std::string>& description_to)
      : console_(console),
        clock_(clock),
        disk_(disk),
        settings_(settings),
        exit_zero_(exit_zero),
        description_to_(description_to),
        batch_(disk),
        later_console_(console),
        later_screen_(console),
        screen_rows_(call_screen_rows(console)) {
    run_settings_ = settings;
    run_settings_.lock_work_directory = false;
    // The archive is what the board reads, and it is made durable; the
    // description's copies in search_dir and target_dir are steps.
    run_settings_.durable_copies = false;
    // One bell for the call, at its end.
    run_settings_.ring_bell = false;
    run_settings_.before_failure_report = [this](const RunError& error) {
      failure_ = error;
      later_console_.speak();
      if (settings_.before_failure_report) settings_.before_failure_report(error);
    };
    run_settings_.after_failure_report = [this] {
      if (settings_.after_failure_report) settings_.after_failure_report();
      later_console_.hush();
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
        staged_.push_back(Staged{archive, cuts_, member_, comment_cut_});
        break;
      case Outcome::kUnchanged:
        said(archive, "unchanged");
        ++tally_.unchanged;
        break;
      case Outcome::kLeftAsItIs:
        ++tally_.left;
        break;
    }
    if (batch_.size() < batch_archives_ && batch_.bytes() < kBatchBytes) return true;
    return commit();
  }

  // Puts the batch's archives in place and counts them. False when one
  // could not be put there and the call ends (without --exit-zero): the
  // first such failure is the call's report, unless `failed` says the call
  // ends on one reported already; any other is a "not rewritten" line.
  bool commit(bool failed = false) {
    const std::vector<store::ReplacementBatch::Outcome> outcomes = batch_.commit();
    const std::vector<Staged> batch = std::move(staged_);
    staged_.clear();
    std::vector<ArchiveOperand> staged;
    for (const Staged& one : batch) staged.push_back(one.archive);
    for (std::size_t i = 0; i < staged.size(); ++i) {
      const store::ReplacementBatch::Result result = outcomes[i].result;
      if (result == store::ReplacementBatch::Result::kReplaced ||
          result == store::ReplacementBatch::Result::kReplacedUnforced) {
        for (const host::File::AttributeNotKept& lost : outcomes[i].not_kept) {
          error_line(report::shown_argument(staged[i].given) + ": cleaned; extended attribute " +
                     report::shown_argument(lost.name) + " not kept: " + lost.error.message() +
                     "\n");
        }
      }
      switch (result) {
        case store::ReplacementBatch::Result::kReplaced:
          said(staged[i], cleaned_line(batch[i]));
          ++tally_.cleaned;
          break;
        case store::ReplacementBatch::Result::kReplacedUnforced:
          // In place, so cleaned; but the call does not end as if all
          // were on the disk.
          error_line(report::shown_argument(staged[i].given) +
                     ": replaced, but its folder was not forced to disk: " +
                     outcomes[i].error.message() + "\n");
          ++tally_.cleaned;
          unforced_ = true;
          break;
        case store::ReplacementBatch::Result::kChanged:
          drop_description_to();
          left_as_it_is(staged[i], archive::kChangedMeanwhile);
          ++tally_.left;
          break;
        case store::ReplacementBatch::Result::kFailed:
          drop_description_to();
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

  // "cleaned: 2 occurrences from FILE_ID.DIZ, comment cut"; "cleaned:
  // comment cut" for an archive without FILE_ID.DIZ.
  template <typename One>
  static std::string cleaned_line(const One& one) {
    if (one.member.empty()) return "cleaned: comment cut";
    return "cleaned: " + std::to_string(one.cuts) +
           (one.cuts == 1 ? " occurrence" : " occurrences") + " from " +
           report::shown_argument(one.member) + (one.comment_cut ? ", comment cut" : "");
  }
  // Whether an archive's folder was not forced to disk after its rename.
  bool unforced() const { return unforced_; }
  void count_left(int archives) { tally_.left += archives; }

  // Archives that stand where the runs write (named like a work file of the
  // run where it writes it, or the log): every run of the call would write
  // over them. A configuration that cannot be read names none; the runs
  // then fail.
  std::vector<const InTheWay*> in_the_runs_way(const std::vector<ArchiveOperand>& archives) {
    std::vector<const InTheWay*> in_way(archives.size(), nullptr);
    try {
      files::FileChannels channels;
      // The runs' configuration too, unless it cannot be read now.
      config_ = read_config(channels);
      RunsOwnFiles own(*config_);
      for (std::size_t i = 0; i < archives.size(); ++i)
        in_way[i] = own.collision_of(archives[i].path);
    } catch (const RunError&) {
    }
    return in_way;
  }

  void left_as_it_is(const ArchiveOperand& archive, const std::string& reason) {
    error_line(report::shown_argument(archive.given) + ": left as it is: " + reason + "\n");
  }

  // True when a run ended normally: the call then rings the bell once, at
  // its end, as a run does.
  bool rings_bell() const { return ran_; }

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
  // A refusal that comes of a folder the user may not write names that
  // folder.
  RunError rewrite_failure(const ArchiveOperand& archive, const std::error_code& ec) {
    RunError error{host::error_number_for(host::HostOp::kWrite, ec), sites::kArchiveRewrite,
                   archive.path, ec.message()};
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
      std::string folder = host::split_path(archive.path).directory;
      if (folder.empty()) folder = ".";
      const host::PathFacts facts = host::probe_path(folder);
      if (facts.kind == host::Kind::kDirectory && !facts.writable) {
        error.path = folder;
        error.cause = "the folder cannot be written: " + ec.message();
      }
    }
    if (!exit_zero_) not_rewritten(archive, error);
    return error;
  }

  // The one line of an archive cleaned or found unchanged, on standard
  // output.
  void said(const ArchiveOperand& archive, const std::string& what) {
    line(report::shown_argument(archive.given) + ": " + what);
  }

  // A line on standard output; on the call's screen, the newest of the
  // lines above the status rows.
  void line(const std::string& text) {
    if (screen_rows_ == 0) {
      console_.write(text + "\r\n");
      console_.flush();
      return;
    }
    clear_once();
    report::StatusScreen lines = lines_screen();
    // A message on standard error holds the bottom row: it scrolls up too.
    if (error_on_bottom_) lines.line_end();
    lines.show_text(text, true);
    lines.finish();
    error_on_bottom_ = false;
    cursor_on_bottom_ = true;
  }

  // A message on standard error; on the call's screen it takes the bottom
  // row of the lines, where the terminal's cursor is put first.
  void error_line(const std::string& text) {
    if (screen_rows_ != 0) clear_once();
    if (screen_rows_ != 0 && !cursor_on_bottom_) {
      report::StatusScreen lines = lines_screen();
      // An earlier one there scrolls up.
      if (error_on_bottom_) {
        lines.line_end();
      } else {
        lines.place_cursor();
      }
      lines.finish();
    }
    console_.write_error(text);
    error_on_bottom_ = screen_rows_ != 0;
    cursor_on_bottom_ = false;
  }

  // The call's screen starts blank: what it shows is never cleared again.
  void clear_once() {
    if (cleared_) return;
    report::StatusScreen screen(console_);
    screen.clear_screen();
    screen.finish();
    cleared_ = true;
  }

  // The call's lines, with the cursor on their bottom row.
  report::StatusScreen lines_screen() {
    const int rows = screen_rows_ - kRunRows - 1;
    report::StatusScreen lines(console_, report::ScreenWindow{1, rows});
    lines.move_cursor(rows, 1);
    return lines;
  }

  // On the call's screen, the row above the runs' names the archive.
  void show_archive(const std::string& given) {
    if (screen_rows_ == 0) return;
    clear_once();
    report::StatusScreen screen(console_);
    screen.move_cursor(screen_rows_ - kRunRows, 1);
    std::string text = "Archive: " + report::shown_argument(given);
    text.resize(static_cast<std::size_t>(screen.columns()), ' ');
    screen.show_text(text, false);
    screen.finish();
    cursor_on_bottom_ = false;
  }

 public:
  // The call's summary: on the call's screen below the runs' rows, which
  // scroll up by one for it.
  void summary(const std::string& text) {
    if (screen_rows_ == 0 || !cleared_) {
      console_.write(text);
      return;
    }
    report::StatusScreen screen(console_);
    screen.move_cursor(screen.text_rows(), 1);
    screen.show_text(text.substr(0, text.find_last_not_of("\r\n") + 1), true);
    screen.finish();
  }

 private:
  void not_rewritten(const ArchiveOperand& archive, const std::error_code& ec) {
    error_line(report::shown_argument(archive.given) + ": not rewritten: " + ec.message() + "\n");
  }
  // The same for a failure that names its path when that is not the
  // archive.
  void not_rewritten(const ArchiveOperand& archive, const RunError& error) {
    const std::string where =
        error.path == archive.path ? "" : report::shown_argument(error.path) + ": ";
    error_line(report::shown_argument(archive.given) + ": not rewritten: " + where + error.cause +
               "\n");
  }

  // The archive, read ahead when it was (`read`), is used as it was read
  // only when its name still holds the same file, unchanged; else it is
  // read again now.
  Outcome process_locked(const ArchiveOperand& archive, ReadAhead* read) {
    // This archive's run: its locks, and the names in what they hold.
    store::NameScope names;
    host::HeldLock work = lock_work_directory();
    const TurnEnd turn_end{*this, names, work.identity()};
    names.hold(std::move(work), ".");
    archive::UploadedArchive upload =
        read != nullptr && same_file(read->status, host::status_no_follow(archive.path))
            ? std::move(*read->upload)
            : archive::UploadedArchive::open(archive.path);
    const archive::DescriptionCopies& copies = upload.copies();
    comment_cut_ = false;
    member_.clear();
    // An archive with no FILE_ID.DIZ may still carry a comment, a
    // FILE_ID.ANS or a DESC.SDI to clean.
    if (!copies.usable() && copies.left_as_it_is == archive::kNoDescription &&
        ((!settings_.keep_comments && !upload.comment().empty()) || has_other_kinds(upload))) {
      return clean_without_description(archive, upload, names);
    }
    if (!copies.usable()) {
      left_as_it_is(archive, copies.left_as_it_is);
      return Outcome::kLeftAsItIs;
    }
    const archive::DescriptionEntry& entry = upload.description();
    if (entry.read_only) {
      left_as_it_is(archive, read_only_reason(upload.kind(), copies));
      return Outcome::kLeftAsItIs;
    }
    const Config& config = call_config(names);
    // Copies cleaned in memory touch neither search_dir nor target_dir
    // till the call ends.
    bool directories_locked = !in_memory(copies);
    if (directories_locked) lock_directories(config, names);
    // What this side reads and logs itself: the list, the log.
    files::FileChannels channels(&names);
    // Each copy is cleaned by a run of its own (its own cut, its own log
    // record); the chosen one last, so that it is what search_dir and
    // target_dir hold afterwards.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < copies.copies.size(); ++k) {
      if (k != copies.chosen) order.push_back(k);
    }
    order.push_back(copies.chosen);
    std::vector<std::optional<std::string>> cleaned(copies.copies.size());
    std::size_t cuts = 0;
    bool changed = false;
    for (const std::size_t k : order) {
      const std::string& bytes = copies.copies[k].bytes;
      std::optional<std::string> text;
      if (!directories_locked) {
        text = cycle_in_memory(config, channels, bytes,
                               report::log_archive_line(archive.given, copies.copies[k].name));
      }
      if (!text) {
        if (!directories_locked) lock_directories(config, names);
        directories_locked = true;
        text = clean_copy(config, bytes, archive.given, copies.copies[k].name, names);
        if (!text) return Outcome::kFailed;
      }
      cuts += cuts_;
      // Re-wrapping alone is no reason to give an upload a new size, hash
      // and time: only a description the list cut something from is put back.
      if (cuts_ > 0 && *text != bytes) {
        cleaned[k] = std::move(text);
        changed = true;
      }
    }
    cuts_ = cuts;
    const archive::DescriptionEntry& chosen = copies.copies[copies.chosen];
    member_ = chosen.name;
    const std::vector<Replaced> others =
        clean_other_kinds(archive, upload, channels, config, names);
    const std::optional<std::string> comment =
        cut_comment(archive, upload, channels, config, names);
    write_description_to(cleaned[copies.chosen].value_or(chosen.bytes));
    if (!changed && !comment && others.empty()) return Outcome::kUnchanged;
    return stage(archive, upload, cleaned, comment, others);
  }

  // An entry of another kind of description, and its new bytes.
  struct Replaced {
    std::size_t entry;
    std::string bytes;
  };

  // Whether a ZIP, LHA or ARJ archive holds a FILE_ID.ANS or a DESC.SDI.
  static bool has_other_kinds(archive::UploadedArchive& upload) {
    for (const char* name : {"FILE_ID.ANS", "DESC.SDI"}) {
      if (upload.copies_of(name).copies.left_as_it_is != "no " + std::string(name)) return true;
    }
    return false;
  }

  // Counts what the passes delete.
  class Counter final : public clean::CleaningObserver {
   public:
    void line_done(std::string_view, std::size_t cuts) override { total += cuts; }
    std::size_t total = 0;
  };

  // Every copy of FILE_ID.ANS (by rows of its screen) and of DESC.SDI (by
  // the keep-layout rule) in a ZIP, LHA or ARJ archive, cut in memory with the run's
  // list: the entries whose bytes the list changes, each with its log
  // record. A copy the row rule refuses, or a kind whose copies cannot be
  // read, is left as it is with its line; the rest of the archive is
  // cleaned all the same. Adds what was cut to cuts_; names the first
  // member cleaned in member_ when the archive has no FILE_ID.DIZ.
  std::vector<Replaced> clean_other_kinds(const ArchiveOperand& archive,
                                          archive::UploadedArchive& upload,
                                          files::FileChannels& channels, const Config& config,
                                          store::NameScope& names) {
    std::vector<Replaced> replaced;
    for (const char* name : {"FILE_ID.ANS", "DESC.SDI"}) {
      const bool ansi = name[8] == 'A';
      const archive::OtherCopies found = upload.copies_of(name);
      if (!found.copies.usable()) {
        if (found.copies.left_as_it_is != "no " + std::string(name)) {
          member_left(archive, name, found.copies.left_as_it_is);
        }
        continue;
      }
      for (std::size_t k = 0; k < found.copies.copies.size(); ++k) {
        const archive::DescriptionEntry& entry = found.copies.copies[k];
        ChannelListSource list(channels, config.list_dir);
        Counter counter;
        std::string bytes;
        if (ansi) {
          clean::AnsiCut rows = clean::cut_ansi_rows(entry.bytes, list, counter);
          if (!rows.refusal.empty()) {
            member_left(archive, entry.name, rows.refusal);
            continue;
          }
          if (!rows.cut()) continue;
          bytes = std::move(rows.bytes);
        } else {
          clean::KeptLayout kept = clean::cut_keeping_layout(entry.bytes, list, counter);
          if (!kept.cut) continue;
          bytes = std::move(kept.bytes);
        }
        if (bytes == entry.bytes) continue;
        log_cut(channels, config, names, report::log_archive_line(archive.given, entry.name),
                entry.bytes, bytes);
        cuts_ += counter.total;
        if (member_.empty()) member_ = entry.name;
        replaced.push_back(Replaced{found.entries[k], std::move(bytes)});
      }
    }
    return replaced;
  }

  // "ARCHIVE: MEMBER left as it is: REASON" on standard error: that member
  // keeps its bytes, the rest of the archive is cleaned.
  void member_left(const ArchiveOperand& archive, std::string_view member,
                   std::string_view reason) {
    error_line(report::shown_argument(archive.given) + ": " +
               report::shown_argument(std::string(member)) +
               " left as it is: " + std::string(reason) + "\n");
  }

  // A log record of a text cut in memory.
  void log_cut(files::FileChannels& channels, const Config& config, store::NameScope& names,
               const std::string& source, std::string_view old_text, std::string_view new_text) {
    report::LogRecord record =
        report::LogRecord::begin(channels, config.log_path, &names, settings_.lock_wait_seconds);
    write_record(record, source, old_text, new_text);
  }

  // A record's head, `source` naming what was cut, then the two texts.
  void write_record(report::LogRecord& record, const std::string& source, std::string_view old_text,
                    std::string_view new_text) {
    record.write_head(clock_, source);
    record.append(old_text);
    record.write_new_head();
    record.append(new_text);
  }

  // The call's configuration, read by the first archive that needs it
  // (again by the next when it could not be read).
  const Config& call_config(store::NameScope& names) {
    if (!config_) {
      files::FileChannels channels(&names);
      config_ = read_config(channels);
    }
    return *config_;
  }

  // An archive without FILE_ID.DIZ whose comment the list may cut: no run,
  // only the comment's cut, its log record and the rewrite of its end
  // records; left as it is, as before, when the list cuts nothing.
  Outcome clean_without_description(const ArchiveOperand& archive, archive::UploadedArchive& upload,
                                    store::NameScope& names) {
    const Config& config = call_config(names);
    files::FileChannels channels(&names);
    lock_directories(config, names);
    const std::vector<Replaced> others =
        clean_other_kinds(archive, upload, channels, config, names);
    const std::optional<std::string> comment =
        cut_comment(archive, upload, channels, config, names);
    drop_description_to();
    if (!comment && others.empty()) {
      left_as_it_is(archive, archive::kNoDescription);
      return Outcome::kLeftAsItIs;
    }
    return stage(archive, upload, {}, comment, others);
  }

  // The archive comment cut by the keep-layout rule with the run's list
  // (unless --keep-comments): the new comment when the list cut something
  // and the bytes differ, with its log record written; else nothing.
  std::optional<std::string> cut_comment(const ArchiveOperand& archive,
                                         const archive::UploadedArchive& upload,
                                         files::FileChannels& channels, const Config& config,
                                         store::NameScope& names) {
    comment_cut_ = false;
    const std::string_view old = upload.comment();
    if (settings_.keep_comments || old.empty()) return std::nullopt;
    ChannelListSource list(channels, config.list_dir);
    clean::CleaningObserver nobody;
    clean::KeptLayout kept = clean::cut_archive_comment(old, list, nobody);
    if (!kept.cut || kept.bytes == old) return std::nullopt;
    log_cut(channels, config, names, report::log_archive_line(archive.given, "(comment)"), old,
            kept.bytes);
    comment_cut_ = true;
    return std::move(kept.bytes);
  }

  // The archive written anew into the batch with `cleaned` copies and the
  // new `comment`, if any.
  Outcome stage(const ArchiveOperand& archive, archive::UploadedArchive& upload,
                const std::vector<std::optional<std::string>>& cleaned,
                const std::optional<std::string>& comment,
                const std::vector<Replaced>& replaced = {}) {
    std::vector<archive::NewContent> others;
    for (const Replaced& one : replaced) others.push_back({one.entry, one.bytes});
    std::error_code ec;
    upload.rewrite(cleaned, comment, batch_, ec, others);
    if (ec && batch_.size() > 0 && wants_room(ec)) {
      // The batch's new archives hold disk space and descriptors a call of
      // this archive alone would have: they are put in place first.
      if (!commit()) {
        drop_description_to();
        return Outcome::kFailed;
      }
      ec.clear();
      upload.rewrite(cleaned, comment, batch_, ec, others);
    }
    if (ec) {
      drop_description_to();
      throw rewrite_failure(archive, ec);
    }
    return Outcome::kStaged;
  }

  // Whether the copies can be cleaned in memory, as a run cleans the
  // description in search_dir: once a run of the call has gone through all
  // its steps with the configuration, when no run's screen is drawn and the
  // run would load every copy whole, with the list counted and held.
  bool in_memory(const archive::DescriptionCopies& copies) const {
    if (!ran_whole_ || screen_rows_ != 0 || !list_.counted || !list_.bytes) return false;
    return std::all_of(copies.copies.begin(), copies.copies.end(), [](const auto& copy) {
      return copy.bytes.size() <= std::min<std::size_t>(kMaxWorkCopy, kMaxDescriptionLength);
    });
  }

  // A run's cycle on one copy of the description, `bytes`, in memory: the
  // passes the run makes, with the run's list, and its log record (named by
  // `source`). The new text is what the run would copy back into search_dir
  // and target_dir; the last one goes there when the call ends
  // (settle_descriptions). Nothing when the log cannot be opened: a run
  // then cleans the copy and reports that as its failure.
  std::optional<std::string> cycle_in_memory(const Config& config, files::FileChannels& channels,
                                             const std::string& bytes, const std::string& source) {
    ChannelListSource list(channels, config.list_dir, &*list_.bytes);
    Counter counter;
    std::string text;
    if (settings_.keep_layout) {
      text = clean::cut_keeping_layout(bytes, list, counter).bytes;
    } else {
      clean::clean_description(bytes, list, counter, [&text](std::string_view line) {
        text.append(line);
        text.append("\r\n");
      });
    }
    std::optional<report::LogRecord> record;
    try {
      record.emplace(report::LogRecord::begin(channels, config.log_path, nullptr,
                                              settings_.lock_wait_seconds));
    } catch (const RunError&) {
      return std::nullopt;
    }
    write_record(*record, source, bytes, text);
    cuts_ = counter.total;
    ran_ = true;
    unsettled_ = text;
    return text;
  }

 public:
  // The text the last copy cleaned in memory left for search_dir and
  // target_dir put there, as the run's copies back would have: under the
  // runs' locks, the other case variants of the name in search_dir
  // removed, target_dir's description replaced by a file_id.diz. False
  // when search_dir's could not be written (reported as a run's failure).
  bool settle_descriptions() {
    if (!unsettled_ || !config_) return true;
    const std::string text = std::move(*unsettled_);
    unsettled_.reset();
    try {
      store::NameScope names;
      names.hold(lock_work_directory(), ".");
      lock_directories(*config_, names);
      put_description(disk_, *config_, text, names);
      if (!same_directories(*config_)) {
        const std::string in_target = config_->target_dir + std::string(kDescriptionSuffix);
        std::error_code ignored;
        store::remove_file(names.resolve(in_target), ignored, &names);
        const host::PathParts parts = host::split_path(names.resolve(in_target));
        store::replace_with_bytes(disk_, text, parts.directory, parts.name, ignored,
                                  store::Durability::kWorkFile, &names);
      }
      return true;
    } catch (...) {
      report(current_failure());
      return false;
    }
  }

 private:
  // One copy of the description, `bytes`, put into search_dir and cleaned
  // by a run: the cleaned text, or nothing when the run failed (it has said
  // so). cuts_ holds what the run's passes cut.
  // `given` and `member` name the copy in its log record.
  std::optional<std::string> clean_copy(const Config& config, const std::string& bytes,
                                        const std::string& given, const std::string& member,
                                        store::NameScope& names) {
    cuts_ = 0;
    // This run leaves its own text in search_dir and target_dir.
    unsettled_.reset();
    const std::string description = put_description(disk_, config, bytes, names);
    std::vector<CycleReport> cycles;
    RunSettings run_settings = run_settings_;
    run_settings.config = &config;
    run_settings.list = &list_;
    run_settings.log_source_line = report::log_archive_line(given, member);
    run_settings.cycle_done = [&cycles](const CycleReport& cycle) { cycles.push_back(cycle); };
    // The banner is drawn once, by the first run. On the call's screen every
    // run draws its rows below it; otherwise the first run's screen is the
    // call's and the later runs' are not shown (but for their failure
    // reports).
    show_archive(given);
    run_settings.show_banner = !screen_shown_;
    if (screen_rows_ != 0) {
      run_settings.screen_window = report::ScreenWindow{screen_rows_ - kRunRows + 1, kRunRows};
    }
    host::Console& screen = !screen_shown_      ? console_
                            : screen_rows_ == 0 ? static_cast<host::Console&>(later_console_)
                                                : static_cast<host::Console&>(later_screen_);
    screen_shown_ = true;
    cursor_on_bottom_ = false;
    if (run_quorvine(screen, clock_, disk_, run_settings, &names) != kNormalStatus) {
      return std::nullopt;
    }
    ran_ = true;
    ran_whole_ = true;
    CycleReport& cycle = expect_cleaned(cycles, host::split_path(description).name);
    return cycle.copied_back ? std::move(*cycle.copied_back) : read_cleaned(description);
  }

  // Why an archive this program reads but never writes anew is left as it
  // is, with what the list would cut from the copies of its description
  // ("a RAR 4 archive, which QUORVINE does not rewrite: its FILE_ID.DIZ
  // holds 2 occurrences the list would cut", "... its 2 copies of
  // FILE_ID.DIZ hold 3 occurrences ..."); without the count when the
  // configuration or the list cannot be read.
  // The configuration and the list are read for the first such archive of
  // the call (again for the next when they cannot be read).
  std::string read_only_reason(archive::ArchiveKind kind,
                               const archive::DescriptionCopies& copies) {
    std::string reason = archive::kind_phrase(kind) + ", which QUORVINE does not rewrite";
    try {
      if (!counting_list_) {
        files::FileChannels channels;
        const Config config = config_ ? *config_ : read_config(channels);
        channels.close_all();
        bool cut = false;
        std::error_code ec;
        std::optional<std::string> list_bytes = host::read_regular_file(
            host::resolve_path(ad_list_path(config.list_dir)), kListReadLimit, cut, ec);
        if (!list_bytes || cut) return reason;
        counting_list_.emplace(read_list_lines(std::move(*list_bytes)));
      }
      std::size_t n = 0;
      for (const archive::DescriptionEntry& copy : copies.copies) {
        n += preview_description("", copy.bytes, *counting_list_).occurrences();
      }
      const std::size_t several = copies.copies.size();
      return reason +
             (several == 1 ? ": its FILE_ID.DIZ holds "
                           : ": its " + std::to_string(several) + " copies of FILE_ID.DIZ hold ") +
             std::to_string(n) + (n == 1 ? " occurrence" : " occurrences") + " the list would cut";
    } catch (const RunError&) {
      return reason;
    }
  }

  // --description-to: the description the board will read, written while
  // this archive's locks are held.
  void write_description_to(const std::string& bytes) {
    if (!description_to_) return;
    const host::PathParts parts = host::split_path(*description_to_);
    std::error_code ec;
    store::replace_with_bytes(disk_, bytes, parts.directory, parts.name, ec);
    if (ec) {
      raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                       sites::kArchiveDescriptionTo, *description_to_, ec);
    }
  }

  // The archive kept its old bytes after all: the description written for
  // its new ones goes.
  void drop_description_to() {
    if (!description_to_) return;
    std::error_code ec;
    store::remove_file(*description_to_, ec);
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
    return run::lock_work_directory(work_turns_, settings_.lock_wait_seconds, [this] {
      say_waiting("Waiting for the other QUORVINE run in this directory to end....");
    });
  }

  // The end of an archive's turn: the locks of its scope released, the
  // work directory's last, its handle kept for the next turn.
  struct TurnEnd {
    ArchiveCall& call;
    store::NameScope& names;
    host::FileIdentity work;
    ~TurnEnd() {
      host::HeldLock lock = names.take_back(work);
      names.release();
      call.work_turns_.give_back(std::move(lock));
    }
  };

  // Locks search_dir and target_dir (the work directory `names` holds
  // aside) until the cleaned description is read back.
  void lock_directories(const Config& config, store::NameScope& names) {
    lock_description_directories(config, names, settings_.lock_wait_seconds, [this] {
      say_waiting("Waiting for the other QUORVINE run using these directories to end....");
    });
  }

  void say_waiting(const char* text) { line(text); }

  // Makes `bytes` the one FILE_ID.DIZ of search_dir and returns its host
  // path. Other case variants of the name are removed first, so the run
  // cleans this one description and logs one record; one that cannot be
  // removed fails the call before anything is written.
  static std::string put_description(host::Disk& disk, const Config& config,
                                     const std::string& bytes, store::NameScope& names) {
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
    store::replace_with_bytes(disk, bytes, parts.directory, parts.name, ec,
                              store::Durability::kWorkFile, &names);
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
  host::Disk& disk_;
  const RunSettings& settings_;
  const bool exit_zero_;
  const std::optional<std::string>& description_to_;
  RunSettings run_settings_;
  std::optional<Config> config_;
  // The list, counted by the first run that gets that far.
  HeldList list_;
  RunError failure_;
  Tally tally_;
  // The rewritten archives waiting for their place, and their operands.
  store::ReplacementBatch batch_;
  struct Staged {
    ArchiveOperand archive;
    std::size_t cuts;
    std::string member;  // the description's entry, as stored; empty when none
    bool comment_cut;    // the archive comment was cut too
  };
  std::vector<Staged> staged_;
  std::string member_;
  bool comment_cut_ = false;
  // The runs after the first show no screen.
  QuietConsole later_console_;
  // On the call's screen, the runs after the first draw through this one.
  NoKeyConsole later_screen_;
  const int screen_rows_;
  bool screen_shown_ = false;
  // On the call's screen: the terminal's cursor stands on the lines' bottom
  // row, which is empty; a message on standard error holds that row.
  bool cleared_ = false;
  bool cursor_on_bottom_ = false;
  bool error_on_bottom_ = false;
  bool ran_ = false;
  // A run of the call went through all its steps.
  bool ran_whole_ = false;
  // The list as the reasons of archives left unread count with it.
  std::optional<clean::PreparedList> counting_list_;
  // The text search_dir and target_dir are to hold when the call ends.
  std::optional<std::string> unsettled_;
  std::size_t cuts_ = 0;
  bool unforced_ = false;
  // At most kBatchArchives, and fewer under a descriptor limit that leaves
  // no room for them beside what a run holds open.
  const std::size_t batch_archives_ = std::clamp<std::size_t>(
      host::open_file_limit() / 2 > kRunDescriptors ? host::open_file_limit() / 2 - kRunDescriptors
                                                    : 1,
      1, kBatchArchives);
  store::KeptTurns work_turns_ = work_directory_turns();
};

}  // namespace

int run_archive_mode(std::vector<ArchiveOperand> operands, host::Console& real_console,
                     host::Clock& clock, host::Disk& disk, const RunSettings& settings,
                     bool exit_zero, const std::optional<std::string>& description_to,
                     unsigned threads) {
  int walk_left = 0;
  const std::vector<ArchiveOperand> archives =
      expanded(std::move(operands), real_console, walk_left);
  // A long call's progress on standard error, a terminal's (with --quiet
  // too); the walk is done, so the total is known.
  report::ProgressConsole console(real_console, clock, "archives", archives.size(), true);
  ArchiveCall call(console, clock, disk, settings, exit_zero, description_to);
  call.count_left(walk_left);
  // One archive given in the runs' way keeps every run of the call from
  // being done, so that none writes over it; one found in a walk is left as
  // it is alone.
  const std::vector<const InTheWay*> in_way = call.in_the_runs_way(archives);
  const InTheWay* const* first = nullptr;
  for (std::size_t i = 0; i < archives.size() && first == nullptr; ++i) {
    if (in_way[i] != nullptr && !archives[i].walked) first = &in_way[i];
  }
  if (first != nullptr) {
    Tally tally;
    tally.left = walk_left;
    for (std::size_t i = 0; i < archives.size(); ++i) {
      call.left_as_it_is(archives[i], in_way[i] ? in_way[i]->itself : (*first)->others);
      ++tally.left;
    }
    call.summary(summary_line(tally));
    console.flush();
    return kNormalStatus;
  }
  // The archives are read ahead on the pool's threads and cleaned, logged
  // and rewritten here, one after the other in their order. One archive is
  // read here alone, and so is each with one thread.
  if (archives.size() == 1) threads = 1;
  bool went_on = true;
  store::OrderedPool<std::size_t, ReadAhead> pool(
      threads,
      [&](std::size_t& i) {
        ReadAhead read =
            threads > 1 && in_way[i] == nullptr ? read_ahead(archives[i].path) : ReadAhead{};
        read.archive = &archives[i];
        read.in_way = in_way[i];
        return read;
      },
      [&](ReadAhead& read) {
        if (!went_on) return;
        if (read.in_way != nullptr) {
          call.left_as_it_is(*read.archive, read.in_way->itself);
          call.count_left(1);
        } else {
          went_on = call.clean(*read.archive, read.upload ? &read : nullptr);
        }
        console.step();
      },
      kReadAheadPerThread * threads);
  for (std::size_t i = 0; i < archives.size() && went_on; ++i) pool.submit(i);
  if (went_on) pool.finish();
  if (!went_on || !call.commit()) {
    call.settle_descriptions();
    return kFailureStatus;
  }
  const bool settled = call.settle_descriptions();
  console.finish();
  // The call's one bell; redirected, the summary starts a line of its own
  // after it.
  if (call.rings_bell()) {
    console.write("\a");
    if (!console.output_is_terminal()) console.write("\r\n");
  }
  call.summary(summary_line(call.tally()));
  console.flush();
  return (call.unforced() || !settled) && !exit_zero ? kFailureStatus : kNormalStatus;
}

}  // namespace quorvine::run
