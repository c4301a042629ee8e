#include "run/preview.h"

#include <system_error>

#include "archive/zip_archive.h"
#include "base/run_error.h"
#include "clean/cleaning.h"
#include "clean/prepared_list.h"
#include "files/file_channels.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/probe.h"
#include "host/tree_walk.h"
#include "report/progress_line.h"
#include "run/check_findings.h"
#include "run/check_list.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"

namespace quorvine::run {
namespace {

// Far more than any ad-line list; a bigger file is refused, not read on.
constexpr std::size_t kListLimit = 64u << 20;

bool looks_like_zip(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

PreviewOutcome not_previewed(const std::string& path, PreviewOutcome::Kind kind,
                             std::string reason) {
  PreviewOutcome outcome;
  outcome.kind = kind;
  outcome.path = path;
  outcome.reason = std::move(reason);
  return outcome;
}

// The description the archive mode would pick from the ZIP archive at
// `path`, previewed; an archive the archive mode would leave as it is, as
// skipped with its reason.
PreviewOutcome preview_archive(const std::string& path, const clean::PreparedList& list) {
  archive::DescriptionEntry entry = archive::read_description(path);
  if (!entry.usable()) {
    return not_previewed(path, PreviewOutcome::kSkipped,
                         "a ZIP archive left as it is: " + entry.left_as_it_is);
  }
  return preview_description(path + ": " + entry.name, std::move(entry.bytes), list);
}

// Reads one description file and previews it. A file named on the command
// line may be a ZIP archive, told by its content; one found in a walk is a
// FILE_ID.DIZ, which a run takes as text whatever it holds.
PreviewOutcome preview_file(const std::string& path, bool follow_links,
                            const clean::PreparedList& list) {
  bool cut = false;
  std::error_code ec;
  std::optional<std::string> bytes =
      host::read_regular_file(path, kMaxDescriptionLength, cut, ec, follow_links);
  if (!bytes) {
    if (ec == std::errc::invalid_argument) {
      return not_previewed(path, PreviewOutcome::kSkipped, "not a regular file");
    }
    return not_previewed(path, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message());
  }
  if (follow_links && looks_like_zip(*bytes)) return preview_archive(path, list);
  if (cut && follow_links && archive::read_description(path).usable()) {
    return preview_archive(path, list);  // an archive with a prefix, such as a self-extractor
  }
  if (cut) {
    return not_previewed(path, PreviewOutcome::kSkipped,
                         "larger than 32,767 bytes (a run stops with Illegal function call)");
  }
  return preview_description(path, std::move(*bytes), list);
}

class PreviewRun {
 public:
  // With `keep_texts` false, only what the summary shows is kept of each
  // description (a file area's texts add up).
  PreviewRun(const clean::PreparedList& list, bool keep_texts, report::ProgressConsole& progress)
      : list_(list), keep_texts_(keep_texts), progress_(progress) {}

  void path(const std::string& path) {
    host::PathFacts facts = host::probe_path(path);
    if (facts.kind != host::Kind::kDirectory) {
      add(preview_file(path, true, list_));
      return;
    }
    host::TreeWalkCalls calls;
    calls.wanted = is_description_name;
    calls.found = [&](const std::string& found) { add(preview_file(found, false, list_)); };
    calls.trouble = [&](const std::string& where, std::error_code ec) {
      add(not_previewed(where, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message()));
    };
    std::error_code ec;
    if (!host::walk_tree(path, calls, ec)) {
      add(not_previewed(path, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message()));
    }
  }

  void add(PreviewOutcome outcome) {
    if (outcome.kind == PreviewOutcome::kUnreadable) failed_ = true;
    if (!keep_texts_) {
      outcome.old_text = std::string();
      outcome.new_text = std::string();
    }
    outcomes_.push_back(std::move(outcome));
    progress_.step();
  }

  const std::vector<PreviewOutcome>& outcomes() const { return outcomes_; }
  bool failed() const { return failed_; }

 private:
  const clean::PreparedList& list_;
  const bool keep_texts_;
  report::ProgressConsole& progress_;
  std::vector<PreviewOutcome> outcomes_;
  bool failed_ = false;
};

int complain(host::Console& console, const std::string& line) {
  console.write_error("quorvine: " + line + "\n");
  return 1;
}

// Counts the cuts of each list line, pass by pass.
class CutCounter final : public clean::CleaningObserver {
 public:
  explicit CutCounter(std::vector<PassCut>& cuts) : cuts_(cuts) {}
  void pass_started(int pass) override {
    pass_ = pass;
    line_ = 0;
  }
  void line_done(std::string_view, std::size_t cuts) override {
    ++line_;
    if (cuts > 0) cuts_.push_back(PassCut{pass_, line_, cuts});
  }
  void lines_passed_over(std::span<const std::string_view> ad_lines) override {
    line_ += ad_lines.size();
  }

 private:
  std::vector<PassCut>& cuts_;
  int pass_ = 0;
  std::size_t line_ = 0;
};

}  // namespace

PreviewOutcome preview_description(const std::string& path, std::string file_bytes,
                                   const clean::PreparedList& list) {
  PreviewOutcome outcome;
  outcome.path = path;
  outcome.old_text = std::move(file_bytes);
  outcome.new_text.reserve(outcome.old_text.size() + 64);
  CutCounter counter(outcome.cuts);
  clean::PreparedListSource source(list);
  clean::clean_description(outcome.old_text, source, counter, [&](std::string_view line) {
    outcome.new_text.append(line);
    outcome.new_text.append("\r\n");
  });
  outcome.kind =
      outcome.new_text == outcome.old_text ? PreviewOutcome::kUnchanged : PreviewOutcome::kChanged;
  return outcome;
}

int run_preview(const PreviewRequest& request, host::Console& console) {
  std::optional<Config> config;
  if (!request.list || request.paths.empty()) {
    files::FileChannels channels;
    try {
      config = read_config(channels);
      channels.close_all();
    } catch (const RunError& error) {
      return complain(console,
                      "quorvine.cfg cannot be read: " + std::string(error_message(error.number)));
    }
  }

  std::string list_path =
      request.list ? *request.list : host::resolve_path(ad_list_path(config->list_dir));
  bool cut = false;
  std::error_code ec;
  std::optional<std::string> list_bytes = host::read_regular_file(list_path, kListLimit, cut, ec);
  if (!list_bytes) return complain(console, "the list " + quoted(list_path) + ": " + ec.message());
  if (cut) return complain(console, "the list " + quoted(list_path) + " is larger than 64 MiB");
  clean::ListText list_text;
  try {
    list_text = read_list_lines(std::move(*list_bytes));
  } catch (const RunError& error) {
    return complain(console, "the list " + quoted(list_path) + ": a run stops reading it with " +
                                 std::string(error_message(error.number)));
  }

  const clean::PreparedList list(std::move(list_text));
  const bool one = request.paths.empty() ||
                   (request.paths.size() == 1 &&
                    host::probe_path(request.paths[0]).kind != host::Kind::kDirectory);
  // How many descriptions there are is known ahead when no path is a
  // directory to walk.
  bool walks = false;
  for (const std::string& path : request.paths) {
    walks = walks || host::probe_path(path).kind == host::Kind::kDirectory;
  }
  host::SystemClock clock;
  report::ProgressConsole progress(console, clock, "descriptions",
                                   walks ? 0 : request.paths.size(), true);
  PreviewRun preview(list, one, progress);
  if (request.paths.empty()) {
    std::string description = config->search_dir;
    description += "\\file_id.diz";
    preview.path(host::resolve_path(description));
  } else {
    for (const std::string& path : request.paths) preview.path(path);
  }

  progress.finish();
  PreviewStyle style{console.output_is_terminal(), console.utf8()};
  if (one && preview.outcomes().size() == 1) {
    console.write(render_one(preview.outcomes()[0], list.ad_lines(), style));
  } else {
    render_many(preview.outcomes(), list.ad_lines(), style,
                [&](std::string_view piece) { console.write(piece); });
  }
  console.flush();
  return preview.failed() ? 1 : 0;
}

}  // namespace quorvine::run
