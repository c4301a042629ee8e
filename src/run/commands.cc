#include "run/commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/path_facts.h"
#include "host/path_names.h"
#include "host/signals.h"
#include "host/working_dir.h"
#include "report/shown_text.h"
#include "run/archive_mode/archive_mode.h"
#include "run/check/check.h"
#include "run/fail_run.h"
#include "run/options.h"
#include "run/plain_run/run_driver.h"
#include "run/preview/preview.h"
#include "run/quiet_console.h"
#include "run/wildcard.h"
#include "store/listing.h"
#include "store/ordered_pool.h"

namespace quorvine::run {
namespace {

// The system's words for `ec` on one line (Windows' end with a full stop
// and CR LF).
std::string system_words(const std::error_code& ec) {
  std::string words = report::shown_argument(ec.message());
  while (words.ends_with("\\x0D") || words.ends_with("\\x0A")) words.resize(words.size() - 4);
  while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
  return words;
}

int usage_error(host::Console& console, const std::string& line) {
  console.write_error(line + "\n");
  return kUsageStatus;
}

// Only a terminal has anything to put back when the run is ended: its
// screen's scrolling region and cursor, the key wait's settings.
void set_up_signals(const host::Console& console) {
  host::ignore_break_key();
  if (console.output_is_terminal()) host::restore_terminal_on_termination();
}

int plain_run(const Options& options, host::Console& console, host::Clock& clock, host::Disk& disk,
              const RunSettings& settings) {
  set_up_signals(console);
  if (!options.quiet) return run_quorvine(console, clock, disk, settings);
  QuietConsole quiet(console);
  RunSettings quiet_settings = settings;
  quiet_settings.before_failure_report = [&quiet](const RunError&) { quiet.speak(); };
  return run_quorvine(quiet, clock, disk, quiet_settings);
}

// Where programs expand wildcards themselves (Windows), each operand whose
// last component holds `*` or `?` becomes the regular files of its folder
// that match it, without regard to case, in byte order as a walk lists
// them; one that matches nothing stays as it is. -C and --list are never
// expanded.
std::vector<std::string> expanded_operands(std::vector<std::string> operands) {
  if (!host::program_expands_wildcards()) return operands;
  std::vector<std::string> out;
  out.reserve(operands.size());
  for (std::string& operand : operands) {
    const std::size_t cut = operand.find_last_of("\\/");
    const std::string folder =
        cut == std::string::npos ? std::string() : operand.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? operand : operand.substr(cut + 1);
    if (!has_wildcard(pattern)) {
      out.push_back(std::move(operand));
      continue;
    }
    std::error_code ec;
    const std::vector<std::string> names = store::list_regular_files(
        host::resolve_path(folder.empty() ? "." : folder),
        [&](std::string_view name) { return wildcard_match(pattern, name); }, ec);
    if (ec || names.empty()) {
      out.push_back(std::move(operand));
      continue;
    }
    for (const std::string& name : names) out.push_back(folder + name);
  }
  return out;
}

// Messages name each archive as it was given.
// The names move into the archive list: a call names thousands.
int archive_run(Options& options, std::vector<std::string> given, host::Console& console,
                host::Clock& clock, host::Disk& disk, const RunSettings& settings) {
  set_up_signals(console);
  std::vector<ArchiveOperand> archives;
  archives.reserve(given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    archives.push_back({std::move(given[i]), std::move(options.operands[i])});
  }
  std::vector<std::string>().swap(given);
  std::vector<std::string>().swap(options.operands);
  // Only the reading is done ahead, and each archive's run, one after the
  // other, takes most of the time: two readers keep it fed, more would only
  // hold more archives open.
  constexpr unsigned kArchiveReaders = 2;
  const unsigned threads =
      options.threads > 0 ? options.threads : std::min(store::default_threads(), kArchiveReaders);
  if (!options.quiet) {
    return run_archive_mode(std::move(archives), console, clock, disk, settings, options.exit_zero,
                            options.description_to, threads);
  }
  // Each failure report is heard; what follows it is not.
  QuietConsole quiet(console);
  RunSettings quiet_settings = settings;
  quiet_settings.before_failure_report = [&quiet](const RunError&) { quiet.speak(); };
  quiet_settings.after_failure_report = [&quiet] { quiet.hush(); };
  return run_archive_mode(std::move(archives), quiet, clock, disk, quiet_settings,
                          options.exit_zero, options.description_to, threads);
}

}  // namespace

std::string version_line() {
  return std::string("quorvine ") + QUORVINE_VERSION + " (" + QUORVINE_BUILD_PLATFORM + ")\n";
}

namespace {

// Changes into -C DIR, the names of files the command line gives made to
// name them from where quorvine was started first. Why the call cannot
// begin, or nothing.
std::optional<std::string> change_into_directory(Options& options) {
  std::error_code ec;
  const std::string start = host::current_directory(ec);
  std::vector<std::string*> names;
  if (options.list) names.push_back(&*options.list);
  if (options.description_to) names.push_back(&*options.description_to);
  if (options.html) names.push_back(&*options.html);
  for (std::string& operand : options.operands) names.push_back(&operand);
  for (std::string* name : names) {
    if (!host::is_relative_path(*name)) continue;
    if (ec) return "cannot tell the starting directory: " + system_words(ec);
    *name = host::from_directory(start, *name);
  }
  host::change_directory(*options.directory, ec);
  if (ec) {
    // A directory only its group may enter says which group.
    const std::string why = ec == std::errc::permission_denied
                                ? unwritable_because(host::probe_path(*options.directory))
                                : std::string();
    return "-C " + report::shown_argument(*options.directory) + ": " + system_words(ec) + why;
  }
  return std::nullopt;
}

int run_command(std::vector<std::string> args, host::Console& console, host::Clock& clock,
                host::Disk& disk, const RunSettings& given_settings) {
  ParsedOptions parsed = parse_options(std::move(args));
  if (!parsed.usage_error.empty()) return usage_error(console, parsed.usage_error);
  Options& options = parsed.options;
  RunSettings settings = given_settings;
  settings.keep_layout = options.keep_layout;
  settings.keep_comments = options.keep_comments;

  switch (options.command) {
    case Command::kHelp:
      console.write(help_text());
      console.flush();
      return 0;
    case Command::kVersion:
      console.write(version_line());
      console.flush();
      return 0;
    default:
      break;
  }

  options.operands = expanded_operands(std::move(options.operands));
  std::vector<std::string> given_operands = options.operands;
  // A call that cannot begin: with --exit-zero every archive is left as it
  // is, with its line, and the call still ends with 0.
  auto cannot_begin = [&](const std::string& reason) {
    if (!options.exit_zero) return usage_error(console, "quorvine: " + reason);
    for (const std::string& given : given_operands) {
      console.write_error(report::shown_argument(given) + ": left as it is: " + reason + "\n");
    }
    return kNormalStatus;
  };
  if (options.directory) {
    if (std::optional<std::string> why = change_into_directory(options)) return cannot_begin(*why);
  }

  switch (options.command) {
    case Command::kCheck:
      return run_check(console);
    case Command::kPreview:
      return run_preview(
          PreviewRequest{options.list, options.operands, options.unused, options.keep_layout,
                         options.keep_comments, options.html, options.threads},
          console);
    case Command::kArchive:
      // The one description written is one archive's: a folder holds many.
      if (options.description_to && !options.operands.empty() &&
          host::probe_path(options.operands[0]).kind == host::Kind::kDirectory) {
        return usage_error(console,
                           "quorvine: --description-to goes with one archive, not a folder");
      }
      return archive_run(options, std::move(given_operands), console, clock, disk, settings);
    default:
      return plain_run(options, console, clock, disk, settings);
  }
}

}  // namespace

int run_main(std::vector<std::string> args, host::Console& console, host::Clock& clock,
             host::Disk& disk, const RunSettings& settings) {
  try {
    return run_command(std::move(args), console, clock, disk, settings);
  } catch (...) {
    return fail_command(console);
  }
}

}  // namespace quorvine::run
