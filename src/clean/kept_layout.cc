#include "clean/kept_layout.h"

#include <algorithm>

namespace quorvine::clean {
namespace {

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }

// What the passes left of each line: the cleaned text's bytes between the
// line ends, which the passes never delete, in the order of `lines`.
struct LineAfter {
  std::string_view text;
  bool deleted = false;  // shorter than before
};

std::vector<LineAfter> lines_after(std::string_view cleaned, const std::vector<TextLine>& lines) {
  std::vector<LineAfter> after;
  after.reserve(lines.size());
  std::size_t at = 0;
  for (const TextLine& line : lines) {
    std::size_t end = at;
    while (end < cleaned.size() && !is_line_end(cleaned[end])) ++end;
    after.push_back({cleaned.substr(at, end - at), end - at < line.size});
    at = end + line.end_size;
  }
  return after;
}

}  // namespace

KeptLayout cut_keeping_layout(std::string_view file_bytes, ListSource& list,
                              CleaningObserver& observer) {
  const std::size_t data_end = std::min(file_bytes.find('\x1a'), file_bytes.size());
  const std::string_view data = file_bytes.substr(0, data_end);
  const std::vector<TextLine> lines = split_reader_lines(data);
  const std::string cleaned =
      remove_ad_lines(std::string(data), list, observer, PassScope::kWithinLines);
  observer.writing_started();
  KeptLayout kept;
  kept.cut = cleaned.size() < data.size();
  if (!kept.cut) {
    kept.bytes = std::string(file_bytes);
    return kept;
  }
  const std::vector<LineAfter> after = lines_after(cleaned, lines);
  auto is_cut = [&](std::size_t i) { return after[i].deleted && only_spaces(after[i].text); };
  auto put = [&](std::size_t i) {
    kept.bytes.append(after[i].text);
    kept.bytes.append(data.substr(lines[i].begin + lines[i].size, lines[i].end_size));
  };
  kept.bytes.reserve(file_bytes.size());
  for (std::size_t i = 0; i < lines.size();) {
    if (!only_spaces(after[i].text)) {
      put(i++);
      continue;
    }
    // A run of blank or cut lines.
    const std::size_t first = i;
    bool holds_cut = false;
    std::size_t first_blank = lines.size();
    for (; i < lines.size() && only_spaces(after[i].text); ++i) {
      if (is_cut(i)) {
        holds_cut = true;
      } else if (first_blank == lines.size()) {
        first_blank = i;
      }
    }
    if (!holds_cut) {
      for (std::size_t j = first; j < i; ++j) put(j);
    } else if (first > 0 && i < lines.size() && first_blank < lines.size()) {
      put(first_blank);
    }
  }
  kept.bytes.append(file_bytes.substr(data_end));
  return kept;
}

std::vector<TextLine> split_reader_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    TextLine line;
    line.begin = at;
    while (at < text.size() && !is_line_end(text[at])) ++at;
    line.size = at - line.begin;
    if (at < text.size()) {
      const char first = text[at++];
      line.end_size = 1;
      if (at < text.size() && text[at] == (first == '\r' ? '\n' : '\r')) {
        ++at;
        line.end_size = 2;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

bool only_spaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

KeptLayout cut_keeping_layout(std::string_view file_bytes,
                              const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  CleaningObserver nobody;
  return cut_keeping_layout(file_bytes, list, nobody);
}

KeptLayout cut_archive_comment(std::string_view comment, ListSource& list,
                               CleaningObserver& observer) {
  KeptLayout kept = cut_keeping_layout(comment, list, observer);
  if (kept.cut && kept.bytes.find_first_not_of(" \r\n\x1a") == std::string::npos) {
    kept.bytes.clear();
  }
  return kept;
}

KeptLayout cut_archive_comment(std::string_view comment,
                               const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  CleaningObserver nobody;
  return cut_archive_comment(comment, list, nobody);
}

}  // namespace quorvine::clean
