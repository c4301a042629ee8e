#include "run/preview/preview_report.h"

#include <algorithm>
#include <utility>

#include "clean/ad_list.h"
#include "report/cp437.h"
#include "report/shown_text.h"
#include "run/check/check_findings.h"

namespace quorvine::run {
namespace {

const char* outcome_word(PreviewOutcome::Kind kind) {
  switch (kind) {
    case PreviewOutcome::kCut:
      return "cut";
    case PreviewOutcome::kRewrapped:
      return "re-wrapped";
    case PreviewOutcome::kUnchanged:
      return "unchanged";
    case PreviewOutcome::kLeftAsItIs:
    case PreviewOutcome::kSkipped:
    case PreviewOutcome::kUnreadable:
    case PreviewOutcome::kPassedOver:
      return "skipped";
  }
  return "";
}

std::string times(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool previewed(const PreviewOutcome& outcome) {
  return outcome.kind == PreviewOutcome::kCut || outcome.kind == PreviewOutcome::kRewrapped ||
         outcome.kind == PreviewOutcome::kUnchanged;
}

// What the line says after the path: why it was not previewed, or what the
// archive mode does with the archive.
// "a ZIP", "an LHA", "an ARJ": the kinds' names are said letter by letter
// or as words, and of those the ones below begin with a vowel's sound.
std::string article(std::string_view kind) {
  return !kind.empty() && std::string_view("AEIOLH").find(kind[0]) != std::string_view::npos ? "an "
                                                                                             : "a ";
}

std::string outcome_detail(const PreviewOutcome& outcome) {
  switch (outcome.kind) {
    case PreviewOutcome::kCut:
      return times(outcome.occurrences(), "occurrence", "occurrences") + " cut" +
             (outcome.archive.empty() ? ""
              : outcome.read_only ? "; --archive leaves it as it is (QUORVINE does not rewrite " +
                                        outcome.archive + " archives)"
                                  : "; --archive rewrites the archive");
    case PreviewOutcome::kRewrapped:
      return std::string("nothing cut, only re-wrapped") +
             (outcome.archive.empty() ? ""
                                      : "; --archive leaves the archive byte for byte as it is");
    case PreviewOutcome::kUnchanged:
      return outcome.occurrences() == 0 ? "" : "the cuts leave the same bytes";
    case PreviewOutcome::kLeftAsItIs:
      return article(outcome.archive) + outcome.archive +
             " archive left as it is: " + outcome.reason;
    case PreviewOutcome::kSkipped:
    case PreviewOutcome::kUnreadable:
    case PreviewOutcome::kPassedOver:
      return outcome.reason;
  }
  return "";
}

// The detail, and what becomes of the archive's comment.
std::string detail_with_comment(const PreviewOutcome& outcome) {
  if (!outcome.comment_cut) return outcome_detail(outcome);
  switch (outcome.kind) {
    case PreviewOutcome::kCut:
      return outcome_detail(outcome) + ", its comment cut";
    case PreviewOutcome::kRewrapped:
      return "nothing cut, only re-wrapped; --archive rewrites only the archive's comment";
    case PreviewOutcome::kUnchanged:
      return "its comment cut; --archive rewrites only the archive's comment";
    case PreviewOutcome::kLeftAsItIs:
      return outcome_detail(outcome) + "; but --archive cuts its comment";
    default:
      return outcome_detail(outcome);
  }
}

std::string outcome_line(const PreviewOutcome& outcome) {
  std::string line = outcome_word(outcome.kind);
  line.resize(11, ' ');
  line += report::quoted(outcome.path);
  const std::string detail = detail_with_comment(outcome);
  if (!detail.empty()) line += ": " + detail;
  return line + "\n";
}

std::string list_line_shown(std::span<const std::string_view> ad_lines, std::size_t number,
                            const PreviewStyle& style) {
  return "\"" + styled(ad_lines[number - 1], style) + "\"";
}

}  // namespace

std::size_t PreviewOutcome::occurrences() const {
  std::size_t total = 0;
  for (const PassCut& cut : cuts) total += cut.cuts;
  return total;
}

std::string styled(std::string_view bytes, const PreviewStyle& style) {
  if (!style.terminal) return std::string(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The line ends of a run's readers: CR LF, LF CR, LF alone.
    if (bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == (bytes[i] == '\n' ? '\r' : '\n')) ++i;
    } else {
      out += report::terminal_glyph(static_cast<unsigned char>(bytes[i]), style.utf8);
    }
  }
  return out;
}

std::string render_one(const PreviewOutcome& outcome, std::span<const std::string_view> ad_lines,
                       const PreviewStyle& style) {
  std::string out = outcome_line(outcome);
  auto block = [&](const char* name, const std::string& text) {
    out += std::string("-- ") + name + ", " + times(text.size(), "byte", "bytes") + ":\n";
    std::string shown = styled(text, style);
    out += shown;
    if (!shown.empty() && shown.back() != '\n') out += '\n';
  };
  auto cuts = [&](const std::vector<PassCut>& made, const char* nothing) {
    if (made.empty()) out += nothing;
    for (const PassCut& cut : made) {
      out += "-- pass " + std::to_string(cut.pass) + ": list line " +
             std::to_string(cut.list_line) + " cut " + times(cut.cuts, "time", "times") + ": " +
             list_line_shown(ad_lines, cut.list_line, style) + "\n";
    }
  };
  if (previewed(outcome)) {
    block("old text", outcome.old_text);
    block("new text", outcome.new_text);
    cuts(outcome.cuts, "-- no list line cut anything\n");
  }
  if (outcome.has_comment) {
    block("old comment", outcome.old_comment);
    block("new comment", outcome.new_comment);
    cuts(outcome.comment_cuts, "-- no list line cut anything from the comment\n");
  }
  return out;
}

PreviewTally::PreviewTally(std::size_t list_lines)
    : descriptions_cut(list_lines + 1, 0), occurrences_cut(list_lines + 1, 0) {}

void PreviewTally::add(const PreviewOutcome& outcome) {
  ++counts[outcome.kind];
  if (outcome.kind == PreviewOutcome::kPassedOver) return;
  if (outcome.comment_cut) ++comments_cut;
  if (outcome.kind == PreviewOutcome::kCut) occurrences += outcome.occurrences();
  if (previewed(outcome)) {
    if (!outcome.further_copy) {
      (outcome.archive.empty() ? loose : in_archives) += 1;
      archive_cut_ = false;
    }
    // An archive is rewritten when any copy of its description, or its
    // comment, is cut.
    if (!outcome.archive.empty() && !outcome.read_only &&
        (outcome.kind == PreviewOutcome::kCut || outcome.comment_cut) && !archive_cut_) {
      ++archives_cut;
      archive_cut_ = true;
    }
  }
  if (outcome.kind == PreviewOutcome::kLeftAsItIs) left_for(outcome.reason);
  lines_cut_.clear();
  for (const PassCut& cut : outcome.cuts) {
    lines_cut_.push_back(cut.list_line);
    occurrences_cut[cut.list_line] += cut.cuts;
  }
  std::sort(lines_cut_.begin(), lines_cut_.end());
  lines_cut_.erase(std::unique(lines_cut_.begin(), lines_cut_.end()), lines_cut_.end());
  for (const std::size_t line : lines_cut_) ++descriptions_cut[line];
}

void PreviewTally::left_for(const std::string& reason) {
  auto known = std::find_if(left_by_reason.begin(), left_by_reason.end(),
                            [&](const auto& entry) { return entry.first == reason; });
  if (known == left_by_reason.end()) {
    left_by_reason.emplace_back(reason, 1);
  } else {
    ++known->second;
  }
}

std::size_t PreviewTally::read() const {
  std::size_t all = 0;
  for (const std::size_t count : counts) all += count;
  return all - counts[PreviewOutcome::kPassedOver];
}

std::size_t PreviewTally::skipped() const {
  return counts[PreviewOutcome::kLeftAsItIs] + counts[PreviewOutcome::kSkipped] +
         counts[PreviewOutcome::kUnreadable];
}

PreviewTally tally(const std::vector<PreviewOutcome>& outcomes, std::size_t list_lines) {
  PreviewTally counted(list_lines);
  for (const PreviewOutcome& outcome : outcomes) counted.add(outcome);
  return counted;
}

std::string outcome_said(const PreviewOutcome& outcome) {
  const std::string detail = detail_with_comment(outcome);
  return detail.empty() ? outcome_word(outcome.kind)
                        : std::string(outcome_word(outcome.kind)) + ": " + detail;
}

namespace {

// The summary's lines of the counts.
std::string summary(const PreviewTally& t) {
  const auto& counts = t.counts;
  std::string text = "-- " + times(t.read(), "description", "descriptions") +
                     " read: " + std::to_string(counts[PreviewOutcome::kCut]) + " cut (" +
                     times(t.occurrences, "occurrence", "occurrences") + "), " +
                     std::to_string(counts[PreviewOutcome::kRewrapped]) + " re-wrapped only, " +
                     std::to_string(counts[PreviewOutcome::kUnchanged]) + " unchanged, " +
                     std::to_string(t.skipped()) + " skipped\n";
  text += "-- " + times(t.in_archives, "archive", "archives") +
          " with a description: --archive rewrites " + std::to_string(t.archives_cut) +
          " (those cut) and leaves " + std::to_string(t.in_archives - t.archives_cut) +
          " byte for byte as they are\n";
  if (t.comments_cut > 0) {
    text += "-- " + times(t.comments_cut, "archive comment", "archive comments") + " cut\n";
  }
  text += "-- " + times(t.loose, "loose description", "loose descriptions") + "\n";
  const std::size_t left = counts[PreviewOutcome::kLeftAsItIs];
  text += "-- " + times(left, "archive", "archives") +
          (left == 1 ? " left as it is" : " left as they are");
  for (std::size_t i = 0; i < t.left_by_reason.size(); ++i) {
    text += (i == 0 ? ": " : ", ") + std::to_string(t.left_by_reason[i].second) + " " +
            t.left_by_reason[i].first;
  }
  text += "\n";
  if (counts[PreviewOutcome::kPassedOver] > 0) {
    text += "-- " + times(counts[PreviewOutcome::kPassedOver], "other file", "other files") +
            " passed over: neither an archive nor a description\n";
  }
  return text;
}

}  // namespace

void render_many(const std::vector<PreviewOutcome>& outcomes,
                 std::span<const std::string_view> ad_lines, const PreviewStyle& style,
                 const std::function<void(std::string_view)>& out) {
  PreviewTally counted(ad_lines.size());
  for (const PreviewOutcome& outcome : outcomes) {
    if (outcome.kind != PreviewOutcome::kPassedOver) out(outcome_line(outcome));
    counted.add(outcome);
  }
  out(summary(counted));
  const std::vector<std::size_t>& descriptions_cut = counted.descriptions_cut;
  constexpr std::size_t kTopLines = 10;
  std::vector<std::size_t> cutting;
  for (std::size_t line = 1; line <= ad_lines.size(); ++line) {
    if (descriptions_cut[line] > 0) cutting.push_back(line);
  }
  std::stable_sort(cutting.begin(), cutting.end(), [&](std::size_t a, std::size_t b) {
    return descriptions_cut[a] > descriptions_cut[b];
  });
  for (std::size_t i = 0; i < cutting.size() && i < kTopLines; ++i) {
    const std::size_t line = cutting[i];
    out("-- list line " + std::to_string(line) + " cut " +
        times(descriptions_cut[line], "description", "descriptions") + ": " +
        list_line_shown(ad_lines, line, style) + "\n");
  }
  if (cutting.size() > kTopLines) {
    out("-- " + times(cutting.size() - kTopLines, "other list line", "other list lines") +
        " cut less\n");
  }
  const std::size_t dead = ad_lines.size() - cutting.size();
  for (std::size_t line = 1; style.unused && line <= ad_lines.size(); ++line) {
    if (descriptions_cut[line] > 0) continue;
    out("-- list line " + std::to_string(line) +
        " cut nothing: " + list_line_shown(ad_lines, line, style) + "\n");
  }
  out("-- " + times(dead, "list line", "list lines") + " cut nothing" +
      (dead > 0 && !style.unused ? " (--unused before --preview lists them)" : "") + "\n");
}

std::string render_many(const std::vector<PreviewOutcome>& outcomes,
                        std::span<const std::string_view> ad_lines, const PreviewStyle& style) {
  std::string text;
  render_many(outcomes, ad_lines, style, [&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace quorvine::run
