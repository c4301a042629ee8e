#include "run/preview/preview.h"

#include <string>
#include <system_error>

#include "archive/recognizer.h"
#include "archive/uploaded_archive.h"
#include "archive/zip_archive.h"
#include "base/run_error.h"
#include "clean/ansi_description.h"
#include "clean/cleaning.h"
#include "clean/description_kinds.h"
#include "clean/kept_layout.h"
#include "clean/prepared_list.h"
#include "files/file_channels.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/path_facts.h"
#include "report/html_page.h"
#include "report/progress_line.h"
#include "report/shown_text.h"
#include "run/check/check_findings.h"
#include "run/check/check_list.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/config.h"
#include "run/preview/preview_page.h"
#include "run/work_files.h"
#include "store/file_bytes.h"
#include "store/ordered_pool.h"
#include "store/ordered_walk.h"
#include "store/replacement.h"
#include "store/tree_walk.h"

namespace quorvine::run {
namespace {

// What the descriptions are cut with: the list, and the rule for a
// FILE_ID.DIZ (the other kinds have their own).
struct PreviewRules {
  const clean::PreparedList& list;
  clean::CutRule diz_rule;
  bool keep_comments = false;  // archive comments shown as they stand
};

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

using Outcomes = std::vector<PreviewOutcome>;

void preview_comment(PreviewOutcome& outcome, std::string_view comment, const PreviewRules& rules);

// Every copy of the description the archive mode would clean in the archive
// at `path`, previewed one by one; an archive the archive mode would leave as
// it is, with its reason. The archive mode's own reader decides, so both say
// the same. The archive is read through `file`, the very file found (a
// folder swapped meanwhile cannot lead the read elsewhere), whose status
// its open saw is `status`.
Outcomes preview_archive(const std::string& path, host::File& file, const host::FileStatus& status,
                         archive::ArchiveKind kind, const PreviewRules& rules) {
  archive::UploadedArchive upload =
      archive::UploadedArchive::open(store::FileBytes(std::move(file), status), path);
  const archive::DescriptionCopies& copies = upload.copies();
  Outcomes outcomes;
  for (std::size_t k = 0; copies.usable() && k < copies.copies.size(); ++k) {
    const archive::DescriptionEntry& entry = copies.copies[k];
    outcomes.push_back(
        preview_description(path + ": " + entry.name, entry.bytes, rules.list, rules.diz_rule));
    outcomes.back().further_copy = k > 0;
  }
  // A ZIP, LHA or ARJ archive's FILE_ID.ANS and DESC.SDI copies, each by its
  // kind's rule, as the archive mode cleans them (also without FILE_ID.DIZ).
  if (copies.usable() || copies.left_as_it_is == archive::kNoDescription) {
    for (const clean::DescriptionKindInfo& kind : clean::kDescriptionKinds) {
      if (kind.kind == clean::DescriptionKind::kFileIdDiz) continue;
      const archive::OtherCopies found = upload.copies_of(kind.name);
      for (std::size_t k = 0; found.copies.usable() && k < found.copies.copies.size(); ++k) {
        const archive::DescriptionEntry& entry = found.copies.copies[k];
        outcomes.push_back(preview_description(path + ": " + entry.name, entry.bytes, rules.list,
                                               clean::cut_rule_of(kind.kind, rules.diz_rule)));
        outcomes.back().further_copy = outcomes.size() > 1;
      }
    }
  }
  if (!copies.usable() && outcomes.empty()) {
    outcomes.push_back(not_previewed(path, PreviewOutcome::kLeftAsItIs, copies.left_as_it_is));
  }
  for (PreviewOutcome& outcome : outcomes) {
    outcome.archive = archive::kind_name(kind);
    outcome.read_only = upload.description().read_only;
  }
  // The comment, as the archive mode cleans it: with the description, or
  // alone in an archive that has none.
  if (!outcomes.empty() && !upload.comment().empty() &&
      (copies.usable() || copies.left_as_it_is == archive::kNoDescription)) {
    preview_comment(outcomes.front(), upload.comment(), rules);
  }
  return outcomes;
}

// Recognises the open regular file `file` by its content, reading only what
// recognition needs.
archive::Recognition recognize_open(host::File& file, const host::FileStatus& status,
                                    std::error_code& ec) {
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
Outcomes preview_open(const std::string& path, host::File& file, const host::FileStatus& status,
                      const PreviewRules& rules) {
  bool cut = false;
  std::error_code ec;
  std::optional<std::string> bytes =
      host::read_open_file(file, status, kMaxDescriptionLength, cut, ec);
  if (!bytes) return {unreadable(path, ec)};
  const archive::Recognition recognized =
      cut ? recognize_open(file, status, ec) : archive::recognize_bytes(*bytes);
  if (ec) return {unreadable(path, ec)};
  if (recognized.kind != archive::ArchiveKind::kNone) {
    return preview_archive(path, file, status, recognized.kind, rules);
  }
  if (cut) {
    return {not_previewed(path, PreviewOutcome::kSkipped,
                          "larger than " + report::grouped(kMaxDescriptionLength) +
                              " bytes (a run stops with Illegal function call)")};
  }
  // A file named FILE_ID.ANS or DESC.SDI is cut by its own kind's rule.
  const std::optional<clean::DescriptionKind> kind =
      clean::description_kind_of(host::split_path(path).name);
  const clean::CutRule rule = kind ? clean::cut_rule_of(*kind, rules.diz_rule) : rules.diz_rule;
  return {preview_description(path, std::move(*bytes), rules.list, rule)};
}

// A file named on the command line (a link followed).
Outcomes preview_file(const std::string& path, const PreviewRules& rules) {
  std::error_code ec;
  host::FileStatus opened;
  host::File file = host::File::open(path, host::Access::kRead, false, ec, &opened);
  if (!file.is_open()) return {unreadable(path, ec)};
  return preview_open(path, file, opened, rules);
}

// A file found in a walk, opened there (or why not, `ec`): an archive, a
// description named FILE_ID.DIZ, FILE_ID.ANS or DESC.SDI in any case (each
// cut by its kind's rule), or neither (passed over).
Outcomes preview_found(const std::string& path, host::File& file, const host::FileStatus& status,
                       std::error_code ec, const PreviewRules& rules) {
  if (!file.is_open()) return {unreadable(path, ec)};
  const std::string name = host::split_path(path).name;
  // A killed call's temporary is no upload, whatever it holds.
  if (store::is_temporary_name(name)) return {not_previewed(path, PreviewOutcome::kPassedOver, "")};
  if (is_description_name(name) || clean::description_kind_of(name)) {
    return preview_open(path, file, status, rules);
  }
  const archive::Recognition recognized = recognize_open(file, status, ec);
  if (ec) return {unreadable(path, ec)};
  if (recognized.kind != archive::ArchiveKind::kNone) {
    return preview_archive(path, file, status, recognized.kind, rules);
  }
  return {not_previewed(path, PreviewOutcome::kPassedOver, "")};
}

// A file named on the command line, handed to the pool.
struct PreviewJob {
  std::string path;
};

class PreviewRun {
 public:
  // With `keep_texts` false, only what the summary shows is kept of each
  // description (a file area's texts add up), and with `page` the texts of
  // those the page shows in full.
  // `file_lines`, when not null, gives for each list line the passes read
  // the number of the list's line it comes from (a UTF-8 line and its CP437
  // form come from one): the cuts are counted by the list's lines.
  // The reading, decoding and cleaning run on `threads` threads; what is
  // found is added in the order one thread would have found it.
  PreviewRun(const PreviewRules& rules, bool keep_texts, bool page,
             report::ProgressConsole& progress, const std::vector<std::uint32_t>* file_lines,
             unsigned threads)
      : rules_(rules),
        keep_texts_(keep_texts),
        page_(page),
        progress_(progress),
        file_lines_(file_lines),
        threads_(threads),
        // On the pool's threads: reads nothing but the file and the rules.
        pool_(
            threads, [this](PreviewJob& job) { return preview_file(job.path, rules_); },
            [this](Outcomes& outcomes) { add(std::move(outcomes)); }) {}

  void path(const std::string& path) {
    host::PathFacts facts = host::probe_path(path);
    if (facts.kind != host::Kind::kDirectory) {
      pool_.submit(PreviewJob{path});
      return;
    }
    // What was named before the directory comes before what is found in it.
    pool_.finish();
    store::OrderedWalkCalls<Outcomes> calls;
    calls.wanted = [](std::string_view) { return true; };
    calls.found = [this](const std::string& found, host::File& file, const host::FileStatus& status,
                         std::error_code ec) {
      return preview_found(found, file, status, ec, rules_);
    };
    calls.trouble = [](const std::string& where, std::error_code ec) {
      return Outcomes{
          not_previewed(where, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message())};
    };
    calls.deliver = [this](Outcomes& outcomes) { add(std::move(outcomes)); };
    std::error_code ec;
    if (!store::walk_tree_ordered(path, threads_, calls, ec)) {
      add(not_previewed(path, PreviewOutcome::kUnreadable, "cannot be read: " + ec.message()));
    }
  }

  // Every outcome added.
  void finish() { pool_.finish(); }

  void add(Outcomes outcomes) {
    for (PreviewOutcome& outcome : outcomes) add(std::move(outcome));
  }

  void add(PreviewOutcome outcome) {
    if (outcome.kind == PreviewOutcome::kUnreadable) failed_ = true;
    if (outcome.kind == PreviewOutcome::kPassedOver) outcome.path = std::string();
    if (!keep_texts_ && !(page_ && has_section(outcome))) {
      outcome.old_text = std::string();
      outcome.new_text = std::string();
      outcome.old_comment = std::string();
      outcome.new_comment = std::string();
    }
    if (file_lines_ != nullptr) {
      by_file_lines(outcome.cuts);
      by_file_lines(outcome.comment_cuts);
    }
    outcomes_.push_back(std::move(outcome));
    progress_.step();
  }

  const std::vector<PreviewOutcome>& outcomes() const { return outcomes_; }
  std::vector<PreviewOutcome> take_outcomes() { return std::move(outcomes_); }
  bool failed() const { return failed_; }

 private:
  // The cuts renumbered by the list's lines, those of one line in one pass
  // taken together.
  void by_file_lines(std::vector<PassCut>& cuts) const {
    std::vector<PassCut> merged;
    for (PassCut cut : cuts) {
      cut.list_line = (*file_lines_)[cut.list_line - 1];
      if (!merged.empty() && merged.back().pass == cut.pass &&
          merged.back().list_line == cut.list_line) {
        merged.back().cuts += cut.cuts;
      } else {
        merged.push_back(cut);
      }
    }
    cuts = std::move(merged);
  }

  const PreviewRules& rules_;
  const bool keep_texts_;
  const bool page_;
  report::ProgressConsole& progress_;
  const std::vector<std::uint32_t>* file_lines_;
  std::vector<PreviewOutcome> outcomes_;
  bool failed_ = false;
  const unsigned threads_;
  // Last: its threads end before what they use.
  store::OrderedPool<PreviewJob, Outcomes> pool_;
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

// Writes the page to a file made afresh at `path` (whatever stood at the
// name is replaced, never written through), piece by piece.
bool write_page_file(const std::string& path, const report::Page& page, std::error_code& ec) {
  host::File file = host::File::create_fresh(path, ec);
  if (!file.is_open()) return false;
  std::string buffer;
  auto flush = [&] {
    if (!ec && !buffer.empty() && file.write(buffer.data(), buffer.size(), ec) < buffer.size() &&
        !ec) {
      ec = std::make_error_code(std::errc::no_space_on_device);
    }
    buffer.clear();
  };
  report::write_page(page, [&](std::string_view piece) {
    buffer.append(piece);
    if (buffer.size() >= (1u << 16)) flush();
  });
  flush();
  std::error_code closing;
  file.close_checked(closing);
  if (!ec) ec = closing;
  return !ec;
}

// The archive's comment on its first outcome: cut by the keep-layout rule,
// unless comments are kept.
void preview_comment(PreviewOutcome& outcome, std::string_view comment, const PreviewRules& rules) {
  outcome.has_comment = true;
  outcome.old_comment = std::string(comment);
  if (rules.keep_comments) {
    outcome.new_comment = outcome.old_comment;
    return;
  }
  CutCounter counter(outcome.comment_cuts);
  clean::PreparedListSource source(rules.list);
  clean::KeptLayout kept = clean::cut_archive_comment(comment, source, counter);
  outcome.comment_cut = kept.cut && kept.bytes != comment;
  outcome.new_comment = std::move(kept.bytes);
}

}  // namespace

PreviewOutcome preview_description(const std::string& path, std::string file_bytes,
                                   const clean::PreparedList& list, clean::CutRule rule) {
  PreviewOutcome outcome;
  outcome.path = path;
  outcome.old_text = std::move(file_bytes);
  CutCounter counter(outcome.cuts);
  clean::PreparedListSource source(list);
  if (rule == clean::CutRule::kKeepLayout) {
    clean::KeptLayout kept = clean::cut_keeping_layout(outcome.old_text, source, counter);
    outcome.new_text = std::move(kept.bytes);
    outcome.kind = kept.cut ? PreviewOutcome::kCut : PreviewOutcome::kUnchanged;
    return outcome;
  }
  if (rule == clean::CutRule::kAnsiRows) {
    clean::AnsiCut rows = clean::cut_ansi_rows(outcome.old_text, source, counter);
    if (!rows.refusal.empty()) {
      outcome.kind = PreviewOutcome::kSkipped;
      outcome.reason = "left as it is: " + std::string(rows.refusal);
      outcome.refusal = rows.refusal;
      outcome.new_text = outcome.old_text;
      return outcome;
    }
    outcome.new_text = std::move(rows.bytes);
    outcome.kind = rows.cut() ? PreviewOutcome::kCut : PreviewOutcome::kUnchanged;
    return outcome;
  }
  outcome.new_text.reserve(outcome.old_text.size() + 64);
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
  std::vector<std::uint32_t> file_lines;
  try {
    list_text = read_list_lines(std::move(*list_bytes), &file_lines);
  } catch (const RunError& error) {
    return complain(console, "the list " + report::quoted(list_path) +
                                 ": a run stops reading it with " +
                                 std::string(error_message(error.number)));
  }

  const clean::PreparedList list(std::move(list_text));
  // What the report shows of each of the list's lines: the first list line
  // the passes read of it (a UTF-8 line as it stands, not its CP437 form).
  std::vector<std::string_view> shown_lines;
  for (std::size_t i = 0; i < file_lines.size(); ++i) {
    if (i == 0 || file_lines[i] != file_lines[i - 1]) shown_lines.push_back(list.ad_lines()[i]);
  }
  const bool expanded = shown_lines.size() != list.size();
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
  const PreviewRules rules{
      list, request.keep_layout ? clean::CutRule::kKeepLayout : clean::CutRule::kRewrap,
      request.keep_comments};
  // One file is read on the caller's thread alone.
  const unsigned threads = one                   ? 1
                           : request.threads > 0 ? request.threads
                                                 : store::default_threads();
  PreviewRun preview(rules, one, request.html.has_value(), progress,
                     expanded ? &file_lines : nullptr, threads);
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
    console.write(render_one(preview.outcomes()[0], shown_lines, style));
  } else {
    render_many(preview.outcomes(), shown_lines, style,
                [&](std::string_view piece) { console.write(piece); });
  }
  console.flush();
  if (request.html) {
    const report::Page page =
        preview_page(preview.outcomes(), list.ad_lines(),
                     "QUORVINE preview with the list " + report::quoted(list_path));
    std::error_code page_ec;
    if (!write_page_file(*request.html, page, page_ec)) {
      return complain(console,
                      "the page " + report::quoted(*request.html) + ": " + page_ec.message());
    }
  }
  return preview.failed() ? 1 : 0;
}

}  // namespace quorvine::run
