#include "clean/ansi_description.h"

#include "clean/ansi_rows.h"
#include "clean/kept_layout.h"
#include "clean/sauce.h"

namespace quorvine::clean {

AnsiCut cut_ansi_rows(std::string_view file_bytes, ListSource& list, CleaningObserver& observer) {
  AnsiCut result;
  result.bytes = std::string(file_bytes);
  const SauceSplit split = split_sauce(file_bytes);
  if (!sauce_says_ansi(split)) {
    result.refusal = kNotAnsiSauce;
    return result;
  }
  const AnsiRows screen = read_ansi_rows(split.data, split.tinfo1);
  if (!screen.refusal.empty()) {
    result.refusal = screen.refusal;
    return result;
  }
  // The rows' visible texts, one per line: no visible text holds a CR or an
  // LF, so the passes within lines see each row alone.
  std::string texts;
  for (const AnsiRow& row : screen.rows) {
    texts += row.text;
    texts.push_back('\n');
  }
  const std::string cleaned = remove_ad_lines(texts, list, observer, PassScope::kWithinLines);
  observer.writing_started();
  if (cleaned.size() == texts.size()) return result;

  std::vector<bool> cut(screen.rows.size(), false);
  std::size_t at = 0;
  for (std::size_t r = 0; r < screen.rows.size(); ++r) {
    const std::size_t end = cleaned.find('\n', at);
    const std::string_view left = std::string_view(cleaned).substr(at, end - at);
    at = end + 1;
    const AnsiRow& row = screen.rows[r];
    if (left.size() == row.text.size() || row.blank) continue;
    if (!only_spaces(left)) {
      result.refusal = kAdSharesARow;
      result.rows_cut.clear();
      return result;
    }
    cut[r] = true;
    result.rows_cut.push_back(r);
  }
  if (result.rows_cut.empty()) return result;

  std::string data;
  data.reserve(split.data.size());
  for (std::size_t r = 0; r < screen.rows.size();) {
    const AnsiRow& row = screen.rows[r];
    if (!cut[r]) {
      data.append(split.data.substr(row.begin, row.end - row.begin));
      ++r;
      continue;
    }
    std::size_t last = r;
    while (last + 1 < screen.rows.size() && cut[last + 1]) ++last;
    const SgrState& before = row.at_start;
    const SgrState& after = screen.rows[last].at_end;
    if (!(before == after) && screen.rows[last].end < split.data.size()) {
      data += sgr_sequence(after);
    }
    r = last + 1;
  }
  const std::string tail = sauce_tail_updated(split, data.size(), result.rows_cut.size());
  std::string bytes = data + tail;
  // What is left must read as it is meant: the new data, then the old
  // tail; text that comes to stand where a SAUCE record does would be
  // taken for one.
  const SauceSplit reread = split_sauce(bytes);
  if (reread.has_sauce != split.has_sauce || reread.data != data) {
    result.refusal = kEndsLikeSauce;
    result.rows_cut.clear();
    return result;
  }
  result.bytes = std::move(bytes);
  return result;
}

AnsiCut cut_ansi_rows(std::string_view file_bytes, const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  CleaningObserver nobody;
  return cut_ansi_rows(file_bytes, list, nobody);
}

}  // namespace quorvine::clean
