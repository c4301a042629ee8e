#include "support/literal_model.h"

#include <cstdlib>

namespace quorvine::literal {
namespace {

constexpr char kSpace = ' ';
constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Removes the spaces at both ends.
std::string trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == kSpace) text.remove_prefix(1);
  while (!text.empty() && text.back() == kSpace) text.remove_suffix(1);
  return std::string(text);
}

std::string trim_leading_spaces(std::string_view text) {
  while (!text.empty() && text.front() == kSpace) text.remove_prefix(1);
  return std::string(text);
}

}  // namespace

std::size_t find_first(std::size_t start, std::string_view text, std::string_view pattern) {
  if (start < 1) std::abort();
  if (text.empty()) return 0;
  if (start > text.size()) return 0;
  if (pattern.empty()) return start;
  if (pattern.size() > text.size() - (start - 1)) return 0;
  for (std::size_t p = start; p + pattern.size() - 1 <= text.size(); ++p) {
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      same = static_cast<unsigned char>(text[p - 1 + i]) == static_cast<unsigned char>(pattern[i]);
    }
    if (same) return p;
  }
  return 0;
}

std::string left(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n < text.size() ? n : text.size()));
}

std::string mid(std::string_view text, std::size_t start, std::size_t length) {
  if (start > text.size() || length == 0) return std::string();
  return std::string(text.substr(start - 1, length));
}

std::string remove_line_breaks(std::string_view file_bytes) {
  std::string text(file_bytes);
  const std::string cr(1, kCr);
  const std::string lf(1, kLf);
  // Line breaks, left to right from position p: the next CR or LF decides.
  for (std::size_t p = 1;;) {
    const std::size_t next_cr = find_first(p, text, cr);
    const std::size_t next_lf = find_first(p, text, lf);
    if (next_cr == 0 && next_lf == 0) break;
    const std::size_t q = next_lf == 0 || (next_cr != 0 && next_cr < next_lf) ? next_cr : next_lf;
    const std::string after = mid(text, q + 1, 1);
    if (q == next_cr) {
      if (after == lf) text = left(text, q - 1) + " " + mid(text, q + 2);  // CR LF
    } else if (after == cr) {
      text = left(text, q - 1) + " " + mid(text, q + 2);  // LF CR
    } else {
      text = left(text, q - 1) + " " + mid(text, q + 1);  // LF alone
    }
    p = q + 1;  // a lone CR stays and is passed
  }
  const std::string nul(1, '\0');
  for (;;) {
    const std::size_t p = find_first(1, text, nul);
    if (p == 0) break;
    text = left(text, p - 1) + mid(text, p + 1);
  }
  return text;
}

std::string delete_occurrences(std::string text, std::string_view ad_line) {
  if (ad_line.empty()) std::abort();
  const std::size_t n = ad_line.size();
  for (;;) {
    const std::size_t p = find_first(1, text, ad_line);
    if (p == 0) break;
    text = left(text, p - 1) + mid(text, p + n);
  }
  return text;
}

std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines) {
  for (int pass = 1; pass <= 2; ++pass) {
    for (const std::string& list_line : list_lines) {
      std::string ad_line = list_line;
      if (ad_line.size() > 80) ad_line = left(ad_line, 80);
      if (ad_line.empty()) ad_line = "fuckyouthisadschemeshit";
      text = delete_occurrences(std::move(text), ad_line);
    }
  }
  return text;
}

std::string collapse_space_runs(std::string_view input) {
  std::string text(input);
  for (std::size_t n = 6; n >= 2; --n) {
    const std::string run(n, kSpace);
    for (;;) {
      const std::size_t p = find_first(1, text, run);
      if (p == 0) break;
      text = left(text, p - 1) + " " + mid(text, p + n);
    }
  }
  return text;
}

std::vector<std::string> wrap_description(std::string_view input) {
  std::vector<std::string> lines;
  std::string text(input);
  const std::string space(1, kSpace);
  std::size_t line_start = 1;  // L
  std::size_t space_pos = 1;   // S
  bool done = false;
  while (find_first(1, text, space) != 0 && !done && text.size() > 44) {
    space_pos = find_first(line_start, text, space);
    if (space_pos < 44) line_start = space_pos + 1;
    if (space_pos == 0) done = true;
    const bool long_word = space_pos >= 44 && space_pos - line_start >= 44;
    const bool word_of_43 = space_pos == 44 && line_start == 1;
    if (long_word || word_of_43) {
      lines.push_back(trim_spaces(left(text, 43)));
      text = trim_leading_spaces(mid(text, 44));
      line_start = 1;
      space_pos = 0;
    }
    if (space_pos >= 44) {
      lines.push_back(trim_spaces(left(text, line_start - 1)));
      text = trim_leading_spaces(mid(text, line_start));
      line_start = 1;
      space_pos = 0;
    }
  }
  if (!text.empty()) {
    const std::string cr(1, kCr);
    for (;;) {
      const std::size_t p = find_first(1, text, cr);
      if (p == 0 || p == text.size()) break;
      text = left(text, p - 1) + mid(text, p + 1);
    }
    if (text.back() == kCr) text = left(text, text.size() - 1);
    lines.push_back(text);
  }
  return lines;
}

std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines) {
  std::string text = remove_line_breaks(file_bytes);
  text = remove_ad_lines(std::move(text), list_lines);
  text = collapse_space_runs(text);
  return wrap_description(text);
}

std::string keep_layout(std::string_view file_bytes, const std::vector<std::string>& list_lines) {
  const std::size_t eof = find_first(1, file_bytes, std::string(1, '\x1a'));
  const std::string text = eof == 0 ? std::string(file_bytes) : left(file_bytes, eof - 1);
  const std::string rest = eof == 0 ? std::string() : mid(file_bytes, eof);
  // Split: each line is its bytes up to the next CR or LF, then that byte and,
  // when the other one of the pair follows, that one too.
  struct Line {
    std::string before, after, end;
  };
  std::vector<Line> lines;
  for (std::size_t p = 1; p <= text.size();) {
    Line line;
    while (p <= text.size() && text[p - 1] != kCr && text[p - 1] != kLf) {
      line.before += text[p - 1];
      ++p;
    }
    if (p <= text.size()) {
      line.end = mid(text, p, 1);
      const std::string pair = line.end == "\r" ? "\n" : "\r";
      if (mid(text, p + 1, 1) == pair) line.end += pair;
      p += line.end.size();
    }
    line.after = remove_ad_lines(line.before, list_lines);
    lines.push_back(line);
  }
  auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
  auto cut = [&](const Line& l) { return l.after.size() < l.before.size() && blank(l.after); };
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!blank(lines[i].after)) {
      out += lines[i].after + lines[i].end;
      continue;
    }
    std::size_t j = i;
    while (j < lines.size() && blank(lines[j].after)) ++j;
    bool any_cut = false;
    for (std::size_t k = i; k < j; ++k) any_cut = any_cut || cut(lines[k]);
    if (!any_cut) {
      for (std::size_t k = i; k < j; ++k) out += lines[k].after + lines[k].end;
    } else if (i > 0 && j < lines.size()) {
      for (std::size_t k = i; k < j; ++k) {
        if (!cut(lines[k])) {
          out += lines[k].after + lines[k].end;
          break;
        }
      }
    }
    i = j - 1;
  }
  return out + rest;
}

}  // namespace quorvine::literal
