#include "run/run_driver.h"

#include <new>

#include "clean/description_text.h"
#include "clean/space_runs.h"
#include "files/file_channels.h"
#include "base/sites.h"
#include "report/banner.h"
#include "report/clock_stamps.h"
#include "report/process_log.h"
#include "report/status_screen.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/fail_run.h"

namespace quorvine::run {
namespace {

constexpr int kWorkListChannel = 1;
constexpr int kTotalRow = 10;
constexpr int kEntryRow = 11;
constexpr int kStatusRow = 12;

constexpr char kSmallSquare[] = "\xFE";
constexpr char kLightShade[] = "\xB0";

// The removal passes on the status row.
class PassMarks final : public PassObserver {
 public:
  explicit PassMarks(report::StatusScreen& screen) : screen_(screen) {}
  void pass_started(int pass) override {
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(" -> Scanning contents of FILE_ID.DIZ -=- Pass", false);
    screen_.show_number(static_cast<float>(pass), false);
    screen_.show_text("     ", true);
  }
  void line_started() override { mark(kSmallSquare); }
  void line_done() override { mark(kLightShade); }

 private:
  void mark(const char* glyph) {
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(glyph, true);
  }
  report::StatusScreen& screen_;
};

class RunDriver {
 public:
  RunDriver(report::StatusScreen& screen, host::Clock& clock, files::FileChannels& channels)
      : screen_(screen),
        clock_(clock),
        channels_(channels),
        commands_([&screen] { screen.flush(); }) {}

  void run() {
    screen_.clear_screen();
    for (const std::string& line : report::banner_lines()) screen_.show_text(line, true);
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

    channels_.open_file(kWorkListName, kWorkListChannel, files::Mode::kInput, sites::kWorkListOpen);
    while (!channels_.at_end(kWorkListChannel)) cycle();
    channels_.close_file(kWorkListChannel);
    commands_.drop_work_list();

    screen_.show_text("QUORVINE finished on ", false);
    screen_.show_text(report::clock_time(clock_.now()), false);
    screen_.show_text(" on ", false);
    screen_.show_text(report::clock_date(clock_.now()), true);
    screen_.ring_bell();
    channels_.close_all();
  }

 private:
  void cycle() {
    std::string entry = channels_.read_field(kWorkListChannel);
    commands_.fetch_description(config_, entry);
    commands_.keep_old_copy();
    screen_.move_cursor(kEntryRow, 1);
    screen_.show_text("Reading Contents of ", false);
    screen_.show_text(entry, true);

    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text("--> Reading In FILE_ID.DIZ and removing line feeds", true);
    // A description that could not be fetched is left as it is in both
    // directories: nothing is written, logged or copied back.
    files::FileChannels::check_name(entry, sites::kLoadOpen);
    if (!work_copy_present(entry)) {
      commands_.drop_work_copies();
      return;
    }
    std::string text = clean::remove_line_breaks(load_description(channels_, entry));
    PassMarks marks(screen_);
    text = remove_ad_lines(channels_, config_.list_dir, std::move(text), marks);
    text = clean::collapse_space_runs(text);

    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text(std::string(78, ' '), true);
    screen_.move_cursor(kStatusRow, 1);
    screen_.show_text("--> Writting New FILE_ID.DIZ File Now....", true);
    write_new_description(channels_, text);
    text.clear();

    report::log_record_head(channels_, config_.log_path, clock_);
    commands_.log_old_text(config_);
    report::log_new_head(channels_, config_.log_path);
    commands_.log_new_text(config_);
    commands_.return_to_search(config_);
    commands_.return_to_target(config_);
    commands_.drop_new_file();
    commands_.drop_work_copies();
  }

  report::StatusScreen& screen_;
  host::Clock& clock_;
  files::FileChannels& channels_;
  CommandSteps commands_;
  Config config_;
};

}  // namespace

int run_quorvine(host::Console& console, host::Clock& clock) {
  files::FileChannels channels;
  report::StatusScreen screen(console);
  RunError failure;
  try {
    RunDriver(screen, clock, channels).run();
    screen.finish();
    return kNormalStatus;
  } catch (const RunError& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure = RunError{kOutOfStringSpace, sites::kStringSpace};
  }
  return fail_run(failure, screen, channels, console);
}

}  // namespace quorvine::run
