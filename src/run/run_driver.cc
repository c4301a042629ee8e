#include "run/run_driver.h"

#include <exception>
#include <new>
#include <optional>

#include "base/sites.h"
#include "clean/cleaning.h"
#include "files/file_channels.h"
#include "host/directory.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "report/banner.h"
#include "report/clock_stamps.h"
#include "report/process_log.h"
#include "report/status_screen.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"
#include "run/work_files.h"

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
  RunDriver(report::StatusScreen& screen, host::Clock& clock, files::FileChannels& channels,
            const RunSettings& settings)
      : screen_(screen),
        clock_(clock),
        channels_(channels),
        settings_(settings),
        commands_([&screen](std::string_view) { screen.flush(); }) {}

  void run() {
    screen_.clear_screen();
    for (const std::string& line : report::banner_lines()) screen_.show_text(line, true);
    host::HeldLock work_lock;
    if (settings_.lock_work_directory) work_lock = lock_work_directory();
    screen_.show_text("Reading QUORVINE.CFG file........", true);
    config_ = read_config(channels_);

    screen_.show_text("Searching for FILE_ID.DIZ in ", false);
    screen_.show_text(config_.search_dir, true);
    commands_.list_descriptions(config_);
    screen_.show_text("Killing any old File_id.diz in ", false);
    screen_.show_text(config_.target_dir, true);
    commands_.clear_target(config_);

    float ad_line_total = count_ad_lines(channels_, config_.list_dir);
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
    screen_.ring_bell();
    channels_.close_all();
  }

 private:
  // Waits (saying so once) while another run holds the current directory.
  host::HeldLock lock_work_directory() {
    std::error_code ec;
    host::HeldLock lock = host::HeldLock::lock_directory(
        ".", settings_.lock_wait_seconds,
        [this] {
          screen_.show_text("Waiting for the other QUORVINE run in this directory to end....",
                            true);
          screen_.flush();
        },
        ec);
    if (ec) {
      const int number = ec == std::errc::device_or_resource_busy
                             ? kPermissionDenied
                             : host::error_number_for(host::HostOp::kOpenInput, ec);
      raise_host_error(number, sites::kWorkDirectoryLock, host::current_directory(), ec);
    }
    return lock;
  }

  // A list the listing could not write is missing: the failure says why.
  void open_work_list() {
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
    const std::optional<std::string> fetched = commands_.fetch_description(config_, entry);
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
      return;
    }
    // The load reads the very file the fetch wrote, whatever other case
    // variants of its name stand in the work directory.
    const std::string bytes = load_description(channels_, *fetched);
    ChannelListSource list(channels_, config_.list_dir);
    NewDescriptionWriter writer(channels_);
    CycleScreen screen(screen_, writer);
    clean::clean_description(bytes, list, screen, [&](std::string_view line) { writer.write(line); });
    writer.close();
    if (settings_.description_cleaned) settings_.description_cleaned(screen.cuts());

    log_record();
    commands_.return_to_search(config_, entry);
    commands_.return_to_target(config_, entry);
    commands_.drop_new_file();
    commands_.drop_work_copies();
  }

  // The whole record under an exclusive lock on the log, so that runs of
  // other nodes sharing it never write into each other's records.
  void log_record() {
    std::error_code ignored;
    host::HeldLock log_lock;
    if (!config_.log_path.empty()) {
      log_lock = host::HeldLock::lock_file(host::resolve_path(config_.log_path), ignored);
    }
    report::log_record_head(channels_, config_.log_path, clock_);
    commands_.log_old_text(config_);
    report::log_new_head(channels_, config_.log_path);
    commands_.log_new_text(config_);
  }

  report::StatusScreen& screen_;
  host::Clock& clock_;
  files::FileChannels& channels_;
  const RunSettings& settings_;
  CommandSteps commands_;
  Config config_;
};

}  // namespace

int run_quorvine(host::Console& console, host::Clock& clock, const RunSettings& settings) {
  files::FileChannels channels;
  report::StatusScreen screen(console);
  RunError failure;
  try {
    RunDriver(screen, clock, channels, settings).run();
    screen.finish();
    return kNormalStatus;
  } catch (const RunError& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure = RunError{kOutOfStringSpace, sites::kStringSpace};
  } catch (...) {
    failure = RunError{kInternalError, sites::kInternalError};
  }
  if (settings.before_failure_report) settings.before_failure_report(failure);
  const int status = fail_run(failure, screen, channels, console);
  if (settings.after_failure_report) settings.after_failure_report();
  return status;
}

}  // namespace quorvine::run
