#include "run/preview/preview_page.h"

#include "clean/cut_spans.h"
#include "host/file_system.h"
#include "report/shown_text.h"

namespace quorvine::run {
namespace {

// The name the outcome's description has: the entry's for an archive's.
std::string_view description_name(const PreviewOutcome& outcome) {
  std::string_view path = outcome.path;
  if (!outcome.archive.empty()) {
    const std::size_t entry = path.rfind(": ");
    if (entry != std::string_view::npos) path.remove_prefix(entry + 2);
  }
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string kind_of(const PreviewOutcome& outcome) {
  return outcome.archive.empty() ? "loose" : outcome.archive;
}

report::PageText page_text(std::string bytes, bool ansi) {
  report::PageText text;
  text.form = ansi ? report::PageText::Form::kAnsi : report::PageText::Form::kPlain;
  text.bytes = std::move(bytes);
  return text;
}

// The old text, moved out of `outcome`, with the bytes its cuts delete
// marked.
report::PageText old_text(PreviewOutcome& outcome, std::span<const std::string_view> ad_lines) {
  std::vector<std::string_view> cutting;
  for (const PassCut& cut : outcome.cuts) cutting.push_back(ad_lines[cut.list_line - 1]);
  const std::vector<clean::ByteSpan> spans = clean::cut_spans(outcome.old_text, cutting);
  report::PageText text = page_text(std::move(outcome.old_text), shown_as_ansi(outcome));
  for (const clean::ByteSpan& span : spans) {
    text.marks.push_back(report::MarkSpan{span.begin, span.end});
  }
  return text;
}

// The comment's old text, with the bytes its cuts delete marked.
report::PageText old_comment(PreviewOutcome& outcome, std::span<const std::string_view> ad_lines) {
  std::vector<std::string_view> cutting;
  for (const PassCut& cut : outcome.comment_cuts) cutting.push_back(ad_lines[cut.list_line - 1]);
  const std::vector<clean::ByteSpan> spans = clean::cut_spans(outcome.old_comment, cutting);
  report::PageText text = page_text(std::move(outcome.old_comment), false);
  for (const clean::ByteSpan& span : spans) {
    text.marks.push_back(report::MarkSpan{span.begin, span.end});
  }
  return text;
}

}  // namespace

bool shown_as_ansi(const PreviewOutcome& outcome) {
  return host::equal_ignoring_case(description_name(outcome), "FILE_ID.ANS");
}

bool has_section(const PreviewOutcome& outcome) {
  return outcome.kind == PreviewOutcome::kCut || outcome.comment_cut || !outcome.refusal.empty() ||
         ((outcome.kind == PreviewOutcome::kRewrapped ||
           outcome.kind == PreviewOutcome::kUnchanged) &&
          shown_as_ansi(outcome));
}

report::Page preview_page(std::vector<PreviewOutcome> outcomes,
                          std::span<const std::string_view> ad_lines, std::string title) {
  const PreviewTally t = tally(outcomes, ad_lines.size());
  report::Page page;
  page.title = std::move(title);
  page.counts = {
      {"descriptions read", t.read()},
      {"cut", t.counts[PreviewOutcome::kCut]},
      {"occurrences cut", t.occurrences},
      {"re-wrapped only", t.counts[PreviewOutcome::kRewrapped]},
      {"unchanged", t.counts[PreviewOutcome::kUnchanged]},
      {"in archives", t.in_archives},
      {"archive comments cut", t.comments_cut},
      {"loose", t.loose},
  };
  for (const auto& [reason, count] : t.left_by_reason) {
    page.counts.push_back({"archives left as they are: " + reason, count});
  }
  const std::size_t not_read =
      t.counts[PreviewOutcome::kSkipped] + t.counts[PreviewOutcome::kUnreadable];
  if (not_read > 0) page.counts.push_back({"skipped or unreadable", not_read});
  if (t.counts[PreviewOutcome::kPassedOver] > 0) {
    page.counts.push_back({"other files passed over", t.counts[PreviewOutcome::kPassedOver]});
  }
  for (std::size_t line = 1; line <= ad_lines.size(); ++line) {
    page.list_lines.push_back(
        {line, std::string(ad_lines[line - 1]), t.descriptions_cut[line], t.occurrences_cut[line]});
  }

  for (PreviewOutcome& outcome : outcomes) {
    if (outcome.kind == PreviewOutcome::kPassedOver) continue;
    const std::string path = report::shown_argument(outcome.path);
    if (has_section(outcome)) {
      report::PageSection section;
      section.path = path;
      section.kind = kind_of(outcome);
      section.outcome = outcome_said(outcome);
      section.has_comment = outcome.has_comment;
      if (outcome.has_comment) {
        section.old_comment = old_comment(outcome, ad_lines);
        section.new_comment = page_text(std::move(outcome.new_comment), false);
      }
      section.old_text = old_text(outcome, ad_lines);
      section.new_text = page_text(std::move(outcome.new_text), shown_as_ansi(outcome));
      // A FILE_ID.ANS the row rule refuses is shown as it stands, with why.
      section.old_text.refused = outcome.refusal;
      section.new_text.refused = outcome.refusal;
      page.sections.push_back(std::move(section));
    } else if (outcome.kind == PreviewOutcome::kRewrapped ||
               outcome.kind == PreviewOutcome::kUnchanged) {
      page.not_cut.push_back({path, kind_of(outcome), outcome_said(outcome)});
    } else {
      page.left_as_they_are.push_back({path, kind_of(outcome), outcome_said(outcome)});
    }
  }
  return page;
}

}  // namespace quorvine::run
