#include "run/plain_run/run_driver.h"

#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "base/sites.h"
#include "clean/cleaning.h"
#include "clean/kept_layout.h"
#include "files/file_channels.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "host/lock.h"
#include "report/banner.h"
#include "report/clock_stamps.h"
#include "report/process_log.h"
#include "report/status_screen.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"
#include "run/run_locks.h"
#include "run/work_files.h"
#include "store/name_scope.h"

namespace quorvine::run {
namespace {

constexpr int kTotalRow = 10;
constexpr int kEntryRow = 11;
constexpr int kStatusRow = 12;

constexpr char kSmallSquare[] = "\xFE";
constexpr char kLightShade[] = "\xB0";

// The cleaning of one description on the status row, and the new file opened
// when the writing starts.
class CycleScreen final : public clean::CleaningObserver {
 public:
  CycleScreen(report::StatusScreen& screen, NewDescriptionWriter& writer)
      : screen_(screen), writer_(writer) {}
  void pass_started(int pass) override {
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(" -> Scanning contents of FILE_ID.DIZ -=- Pass", false);
    screen_.show_number(static_cast<float>(pass), false);
    screen_.show_text("     ", true);
  }
  void line_started() override { mark(kSmallSquare); }
  void line_done(std::string_view, std::size_t cuts) override {
    cuts_ += cuts;
    mark(kLightShade);
  }
  void writing_started() override {
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(std::string(78, ' '), true);
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text("--> Writting New FILE_ID.DIZ File Now....", true);
    writer_.open();
  }
  // The occurrences deleted in both passes.
  std::size_t cuts() const { return cuts_; }

 private:
  void mark(const char* glyph) {
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(glyph, true);
  }
  report::StatusScreen& screen_;
  NewDescriptionWriter& writer_;
  std::size_t cuts_ = 0;
};

class RunDriver {
 public:
  RunDriver(report::StatusScreen& screen, host::Clock& clock, host::Disk& disk,
            files::FileChannels& channels, store::NameScope& names, const RunSettings& settings)
      : screen_(screen),
        clock_(clock),
        channels_(channels),
        names_(names),
        settings_(settings),
        commands_(disk, {}, settings.durable_copies, &names) {}

  void run() {
    if (settings_.show_banner) {
      screen_.clear_screen();
      for (const std::string& line : report::banner_lines()) screen_.show_text(line, true);
    } else {
      screen_.clear_screen(static_cast<int>(report::banner_lines().size()) + 1);
    }
    if (settings_.lock_work_directory) {
      names_.hold(lock_work_directory(settings_.lock_wait_seconds, false,
                                      [this] {
                                        say_waiting(
                                            "Waiting for the other QUORVINE run in this directory "
                                            "to end....");
                                      }),
                  ".");
    }
    screen_.show_text("Reading QUORVINE.CFG file........", true);
    config_ = settings_.config != nullptr ? *settings_.config : read_config(channels_);
    if (settings_.lock_work_directory) {
      lock_description_directories(config_, names_, settings_.lock_wait_seconds, [this] {
        say_waiting("Waiting for the other QUORVINE run using these directories to end....");
      });
    }

    screen_.show_text("Searching for FILE_ID.DIZ in ", false);
    screen_.show_text(config_.search_dir, true);
    commands_.list_descriptions(config_);
    screen_.show_text("Killing any old File_id.diz in ", false);
    screen_.show_text(config_.target_dir, true);
    commands_.clear_target(config_);

    HeldList& list = settings_.list != nullptr ? *settings_.list : own_list_;
    if (!list.counted) {
      list.total = count_ad_lines(channels_, config_.list_dir, &list.bytes);
      list.counted = true;
    }
    const float ad_line_total = list.total;
    counted_list_ = list.bytes ? &*list.bytes : nullptr;
    screen_.move_cursor(kTotalRow, 1);
    screen_.show_text("Total FILE_ID.DIZ Sig Lines:", false);
    screen_.show_number(ad_line_total, true);

    open_work_list();
    while (!channels_.at_end(kWorkListChannel)) cycle();
    channels_.close_file(kWorkListChannel);
    commands_.drop_work_list();

    const host::ClockReading now = clock_.now();
    screen_.show_text("QUORVINE finished on ", false);
    screen_.show_text(report::clock_time(now), false);
    screen_.show_text(" on ", false);
    screen_.show_text(report::clock_date(now), true);
    if (settings_.ring_bell) screen_.ring_bell();
    channels_.close_all();
    if (settings_.lock_work_directory) names_.release();
  }

 private:
  void say_waiting(const char* line) {
    screen_.show_text(line, true);
    screen_.flush();
  }

  // A list the listing could not write is missing: the failure says why.
  // The list the listing has just written is read as it wrote it.
  void open_work_list() {
    if (const auto& written = commands_.work_list()) {
      channels_.open_in_hand(kWorkListName, *written, kWorkListChannel, files::Mode::kInput,
                             sites::kWorkListOpen);
      return;
    }
    try {
      channels_.open_file(kWorkListName, kWorkListChannel, files::Mode::kInput,
                          sites::kWorkListOpen);
    } catch (RunError& error) {
      if (const std::error_code refused = commands_.work_list_refusal()) {
        error.cause = "not written: " + refused.message();
      }
      throw;
    }
  }

  void cycle() {
    const std::string entry = channels_.read_field(kWorkListChannel);
    std::error_code fetch_error;
    const std::optional<std::string> fetched =
        commands_.fetch_description(config_, entry, &fetch_error);
    if (fetched) commands_.keep_old_copy(*fetched);
    screen_.move_cursor(kEntryRow, 1);
    screen_.show_text("Reading Contents of ", false);
    screen_.show_text(entry, true);

    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text("--> Reading In FILE_ID.DIZ and removing line feeds", true);
    // A description that could not be fetched is left as it is in both
    // directories: nothing is written, logged or copied back.
    files::FileChannels::check_name(entry, sites::kLoadOpen);
    if (!fetched) {
      commands_.drop_work_copies();
      tell({entry, fetch_error, sites::kFetchDescription, names_.resolve(kWorkCopyName), {}});
      return;
    }
    // The load reads the very file the fetch wrote, whatever other case
    // variants of its name stand in the work directory.
    const std::string bytes = load_description(channels_, *fetched, commands_.work_copy(*fetched));
    ChannelListSource list(channels_, config_.list_dir, counted_list_);
    NewDescriptionWriter writer(channels_);
    CycleScreen screen(screen_, writer);
    if (settings_.keep_layout) {
      writer.write_bytes(clean::cut_keeping_layout(bytes, list, screen).bytes);
    } else {
      clean::clean_description(bytes, list, screen,
                               [&](std::string_view line) { writer.write(line); });
    }
    writer.close();
    commands_.new_file_written(std::move(writer.written()), writer.opened());
    if (settings_.description_cleaned) settings_.description_cleaned(screen.cuts());

    log_record();
    const std::error_code returned = commands_.return_to_search(config_, entry);
    std::optional<std::string> copied_back;
    if (const files::FileInHand* made_from = commands_.new_file(); made_from && !returned) {
      if (settings_.cycle_done) copied_back = made_from->bytes;
    }
    commands_.return_to_target(config_, entry);
    commands_.drop_new_file();
    commands_.drop_work_copies();
    tell({entry, returned, sites::kReturnToSearch,
          names_.resolve(config_.search_dir + "\\" + entry), std::move(copied_back)});
  }

  void tell(const CycleReport& report) const {
    if (settings_.cycle_done) settings_.cycle_done(report);
  }

  // The whole record under an exclusive lock on the log, so that runs of
  // other nodes sharing it never write into each other's records.
  void log_record() {
    // What is shown so far is out before the run waits for another's record.
    report::LogRecord record =
        report::LogRecord::begin(channels_, config_.log_path, &names_, settings_.lock_wait_seconds,
                                 [this] { screen_.flush(); });
    // A log that is one of the work files changes it from here on.
    commands_.forget_known(record.identity());
    record.write_head(clock_, settings_.log_source_line);
    commands_.log_old_text(config_, &record);
    record.write_new_head();
    commands_.log_new_text(config_, &record);
  }

  report::StatusScreen& screen_;
  host::Clock& clock_;
  files::FileChannels& channels_;
  store::NameScope& names_;
  const RunSettings& settings_;
  CommandSteps commands_;
  Config config_;
  HeldList own_list_;
  // The list as counted (its own, or its caller's).
  const files::FileInHand* counted_list_ = nullptr;
};

}  // namespace

int run_quorvine(host::Console& console, host::Clock& clock, host::Disk& disk,
                 const RunSettings& settings, store::NameScope* held) {
  store::NameScope own;
  store::NameScope& names = held != nullptr ? *held : own;
  files::FileChannels channels(&names);
  report::StatusScreen screen = settings.screen_window
                                    ? report::StatusScreen(console, *settings.screen_window)
                                    : report::StatusScreen(console);
  RunError failure;
  try {
    RunDriver(screen, clock, disk, channels, names, settings).run();
    screen.finish();
    return kNormalStatus;
  } catch (...) {
    failure = current_failure();
  }
  // The run's own locks go before the report, which may wait for a key.
  if (settings.lock_work_directory) names.release();
  if (settings.before_failure_report) settings.before_failure_report(failure);
  const int status = fail_run(failure, screen, channels, console);
  if (settings.after_failure_report) settings.after_failure_report();
  return status;
}

}  // namespace quorvine::run
