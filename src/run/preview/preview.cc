#include "run/preview/preview.h"

#include <string>
#include <system_error>

#include "archive/recognizer.h"
#include "archive/uploaded_archive.h"
#include "archive/zip_archive.h"
#include "base/run_error.h"
#include "clean/cleaning.h"
#include "clean/prepared_list.h"
#include "files/file_channels.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/path_facts.h"
#include "report/progress_line.h"
#include "report/shown_text.h"
#include "run/check/check_findings.h"
#include "run/check/check_list.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/work_files.h"
#include "store/ordered_pool.h"
#include "store/ordered_walk.h"
#include "store/tree_walk.h"

namespace quorvine::run {
namespace {

PreviewOutcome not_previewed(const std::string& path, PreviewOutcome::Kind kind,
                             std::string reason) {
  PreviewOutcome outcome;
  outcome.kind = kind;
  outcome.path = path;
  outcome.reason = std::move(reason);
  return outcome;
}

PreviewOutcome unreadable(const std::string& path, std::error_code ec) {
  if (ec == std::errc::invalid_argument || ec == std::errc::not_supported ||
      ec == std::errc::is_a_directory || ec == std::errc::too_many_symbolic_link_levels) {
    return not_previewed(path, PreviewOutcome::kSkipped, "not a regular file");
  }
  return not_previewed(path, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message());
}

// The description the archive mode would pick from the archive at `path`,
// previewed; an archive the archive mode would leave as it is, with its
// reason. The archive mode's own reader decides, so both say the same.
PreviewOutcome preview_archive(const std::string& path, archive::ArchiveKind kind,
                               const clean::PreparedList& list) {
  archive::DescriptionEntry entry = archive::read_uploaded_description(path);
  PreviewOutcome outcome =
      entry.usable() ? preview_description(path + ": " + entry.name, std::move(entry.bytes), list)
                     : not_previewed(path, PreviewOutcome::kLeftAsItIs, entry.left_as_it_is);
  outcome.archive = archive::kind_name(kind);
  return outcome;
}

// Recognises the open regular file `file` by its content, reading only what
// recognition needs.
archive::Recognition recognize_open(host::File& file, std::error_code& ec) {
  const host::FileStatus status = file.status();
  if (status.kind != host::FileKind::kRegular) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  return archive::recognize_file(file, status.size, ec);
}

// The open file `file` at `path`, to be read as a description unless its
// content makes it an archive: one named on the command line, or a
// FILE_ID.DIZ found in a walk. A description a run reads whole is
// recognised from the bytes read.
PreviewOutcome preview_open(const std::string& path, host::File& file,
                            const clean::PreparedList& list) {
  bool cut = false;
  std::error_code ec;
  std::optional<std::string> bytes = host::read_open_file(file, kMaxDescriptionLength, cut, ec);
  if (!bytes) return unreadable(path, ec);
  const archive::Recognition recognized =
      cut ? recognize_open(file, ec) : archive::recognize_bytes(*bytes);
  if (ec) return unreadable(path, ec);
  if (recognized.kind != archive::ArchiveKind::kNone) {
    return preview_archive(path, recognized.kind, list);
  }
  if (cut) {
    return not_previewed(path, PreviewOutcome::kSkipped,
                         "larger than " + report::grouped(kMaxDescriptionLength) +
                             " bytes (a run stops with Illegal function call)");
  }
  return preview_description(path, std::move(*bytes), list);
}

// A file named on the command line (a link followed).
PreviewOutcome preview_file(const std::string& path, const clean::PreparedList& list) {
  std::error_code ec;
  host::File file = host::File::open(path, host::Access::kRead, false, ec);
  if (!file.is_open()) return unreadable(path, ec);
  return preview_open(path, file, list);
}

// A file found in a walk, opened there (or why not, `ec`): an archive, a
// description named FILE_ID.DIZ in any case, or neither (passed over).
PreviewOutcome preview_found(const std::string& path, host::File& file, std::error_code ec,
                             const clean::PreparedList& list) {
  if (!file.is_open()) return unreadable(path, ec);
  if (is_description_name(host::split_path(path).name)) return preview_open(path, file, list);
  const archive::Recognition recognized = recognize_open(file, ec);
  if (ec) return unreadable(path, ec);
  if (recognized.kind != archive::ArchiveKind::kNone) {
    return preview_archive(path, recognized.kind, list);
  }
  return not_previewed(path, PreviewOutcome::kPassedOver, "");
}

// A file named on the command line, handed to the pool.
struct PreviewJob {
  std::string path;
};

class PreviewRun {
 public:
  // With `keep_texts` false, only what the summary shows is kept of each
  // description (a file area's texts add up). The reading, decoding and
  // cleaning run on `threads` threads; what is found is added in the order
  // one thread would have found it.
  PreviewRun(const clean::PreparedList& list, bool keep_texts, report::ProgressConsole& progress,
             unsigned threads)
      : list_(list),
        keep_texts_(keep_texts),
        progress_(progress),
        threads_(threads),
        // On the pool's threads: reads nothing but the file and the list.
        pool_(
            threads, [this](PreviewJob& job) { return preview_file(job.path, list_); },
            [this](PreviewOutcome& outcome) { add(std::move(outcome)); }) {}

  void path(const std::string& path) {
    host::PathFacts facts = host::probe_path(path);
    if (facts.kind != host::Kind::kDirectory) {
      pool_.submit(PreviewJob{path});
      return;
    }
    // What was named before the directory comes before what is found in it.
    pool_.finish();
    store::OrderedWalkCalls<PreviewOutcome> calls;
    calls.wanted = [](std::string_view) { return true; };
    calls.found = [this](const std::string& found, host::File& file, std::error_code ec) {
      return preview_found(found, file, ec, list_);
    };
    calls.trouble = [](const std::string& where, std::error_code ec) {
      return not_previewed(where, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message());
    };
    calls.deliver = [this](PreviewOutcome& outcome) { add(std::move(outcome)); };
    std::error_code ec;
    if (!store::walk_tree_ordered(path, threads_, calls, ec)) {
      add(not_previewed(path, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message()));
    }
  }

  // Every outcome added.
  void finish() { pool_.finish(); }

  const std::vector<PreviewOutcome>& outcomes() const { return outcomes_; }
  bool failed() const { return failed_; }

 private:
  void add(PreviewOutcome outcome) {
    if (outcome.kind == PreviewOutcome::kUnreadable) failed_ = true;
    if (outcome.kind == PreviewOutcome::kPassedOver) outcome.path = std::string();
    if (!keep_texts_) {
      outcome.old_text = std::string();
      outcome.new_text = std::string();
    }
    outcomes_.push_back(std::move(outcome));
    progress_.step();
  }

  const clean::PreparedList& list_;
  const bool keep_texts_;
  report::ProgressConsole& progress_;
  std::vector<PreviewOutcome> outcomes_;
  bool failed_ = false;
  const unsigned threads_;
  // Last: its threads end before what they use.
  store::OrderedPool<PreviewJob, PreviewOutcome> pool_;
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
  outcome.kind = outcome.new_text == outcome.old_text ? PreviewOutcome::kUnchanged
                 : outcome.occurrences() > 0          ? PreviewOutcome::kCut
                                                      : PreviewOutcome::kRewrapped;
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
  std::optional<std::string> list_bytes =
      host::read_regular_file(list_path, kListReadLimit, cut, ec);
  if (!list_bytes)
    return complain(console, "the list " + report::quoted(list_path) + ": " + ec.message());
  if (cut)
    return complain(console, "the list " + report::quoted(list_path) + " is larger than " +
                                 std::to_string(kListReadLimit >> 20) + " MiB");
  clean::ListText list_text;
  try {
    list_text = read_list_lines(std::move(*list_bytes));
  } catch (const RunError& error) {
    return complain(console, "the list " + report::quoted(list_path) +
                                 ": a run stops reading it with " +
                                 std::string(error_message(error.number)));
  }

  const clean::PreparedList list(std::move(list_text));
  const bool one =
      request.paths.empty() || (request.paths.size() == 1 &&
                                host::probe_path(request.paths[0]).kind != host::Kind::kDirectory);
  // How many descriptions there are is known ahead when no path is a
  // directory to walk.
  bool walks = false;
  for (const std::string& path : request.paths) {
    walks = walks || host::probe_path(path).kind == host::Kind::kDirectory;
  }
  host::SystemClock clock;
  report::ProgressConsole progress(console, clock, "descriptions", walks ? 0 : request.paths.size(),
                                   true);
  // One file is read on the caller's thread alone.
  const unsigned threads = one                   ? 1
                           : request.threads > 0 ? request.threads
                                                 : store::default_threads();
  PreviewRun preview(list, one, progress, threads);
  if (request.paths.empty()) {
    std::string description = config->search_dir;
    description += kDescriptionSuffix;
    preview.path(host::resolve_path(description));
  } else {
    for (const std::string& path : request.paths) preview.path(path);
  }
  preview.finish();

  progress.finish();
  PreviewStyle style{console.output_is_terminal(), console.utf8(), request.unused};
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
