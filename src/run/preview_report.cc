#include "run/preview_report.h"

#include "clean/ad_list.h"
#include "report/cp437.h"
#include "run/check_findings.h"

namespace quorvine::run {
namespace {

const char* outcome_word(PreviewOutcome::Kind kind) {
  switch (kind) {
    case PreviewOutcome::kChanged:
      return "changed";
    case PreviewOutcome::kUnchanged:
      return "unchanged";
    case PreviewOutcome::kSkipped:
      return "skipped";
    case PreviewOutcome::kUnreadable:
      return "skipped";
  }
  return "";
}

std::string outcome_line(const PreviewOutcome& outcome) {
  std::string line = outcome_word(outcome.kind);
  line.resize(10, ' ');
  line += quoted(outcome.path);
  if (!outcome.reason.empty()) line += ": " + outcome.reason;
  return line + "\n";
}

std::string list_line_shown(std::span<const std::string_view> ad_lines, std::size_t number,
                            const PreviewStyle& style) {
  return "\"" + styled(ad_lines[number - 1], style) + "\"";
}

std::string times(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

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
  if (outcome.kind == PreviewOutcome::kSkipped || outcome.kind == PreviewOutcome::kUnreadable) {
    return out;
  }
  auto block = [&](const char* name, const std::string& text) {
    out += std::string("-- ") + name + ", " + times(text.size(), "byte", "bytes") + ":\n";
    std::string shown = styled(text, style);
    out += shown;
    if (!shown.empty() && shown.back() != '\n') out += '\n';
  };
  block("old text", outcome.old_text);
  block("new text", outcome.new_text);
  if (outcome.cuts.empty()) out += "-- no list line cut anything\n";
  for (const PassCut& cut : outcome.cuts) {
    out += "-- pass " + std::to_string(cut.pass) + ": list line " + std::to_string(cut.list_line) +
           " cut " + times(cut.cuts, "time", "times") + ": " +
           list_line_shown(ad_lines, cut.list_line, style) + "\n";
  }
  return out;
}

void render_many(const std::vector<PreviewOutcome>& outcomes,
                 std::span<const std::string_view> ad_lines, const PreviewStyle& style,
                 const std::function<void(std::string_view)>& out) {
  std::size_t changed = 0, unchanged = 0, skipped = 0;
  std::vector<std::size_t> descriptions_cut(ad_lines.size() + 1, 0);
  std::vector<std::size_t> lines_cut;
  for (const PreviewOutcome& outcome : outcomes) {
    out(outcome_line(outcome));
    changed += outcome.kind == PreviewOutcome::kChanged;
    unchanged += outcome.kind == PreviewOutcome::kUnchanged;
    skipped +=
        outcome.kind == PreviewOutcome::kSkipped || outcome.kind == PreviewOutcome::kUnreadable;
    lines_cut.clear();
    for (const PassCut& cut : outcome.cuts) lines_cut.push_back(cut.list_line);
    std::sort(lines_cut.begin(), lines_cut.end());
    lines_cut.erase(std::unique(lines_cut.begin(), lines_cut.end()), lines_cut.end());
    for (const std::size_t line : lines_cut) ++descriptions_cut[line];
  }
  out("-- " + times(outcomes.size(), "description", "descriptions") +
      " read: " + std::to_string(changed) + " changed, " + std::to_string(unchanged) +
      " unchanged, " + std::to_string(skipped) + " skipped\n");
  std::size_t dead = 0;
  for (std::size_t line = 1; line <= ad_lines.size(); ++line) {
    std::string text = "-- list line " + std::to_string(line);
    if (descriptions_cut[line] == 0) {
      text += " cut nothing: ";
      ++dead;
    } else {
      text += " cut " + times(descriptions_cut[line], "description", "descriptions") + ": ";
    }
    out(text + list_line_shown(ad_lines, line, style) + "\n");
  }
  out("-- " + times(dead, "list line", "list lines") + " cut nothing\n");
}

std::string render_many(const std::vector<PreviewOutcome>& outcomes,
                        std::span<const std::string_view> ad_lines, const PreviewStyle& style) {
  std::string text;
  render_many(outcomes, ad_lines, style, [&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace quorvine::run
