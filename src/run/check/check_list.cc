#include "run/check/check_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/description.h"
#include "base/run_error.h"
#include "clean/ad_list.h"
#include "clean/cp437.h"
#include "files/text_reader.h"
#include "report/shown_text.h"

namespace quorvine::run {
namespace {

constexpr Site kCheckSite{0, 0};  // never shown: the findings say what failed

files::ByteSource memory_source(std::string_view bytes) {
  return files::ByteSource([bytes](char* buffer, std::size_t capacity) mutable {
    std::size_t n = bytes.size() < capacity ? bytes.size() : capacity;
    std::memcpy(buffer, bytes.data(), n);
    bytes.remove_prefix(n);
    return n;
  });
}

// "line 7 of the list is" / "lines 7, 9 of the list are".
std::string lines_are(const std::vector<std::size_t>& numbers) {
  if (numbers.size() == 1) return "line " + std::to_string(numbers[0]) + " of the list is";
  return "lines " + numbers_list(numbers) + " of the list are";
}

std::string lines_do(const std::vector<std::size_t>& numbers, const char* verb_one,
                     const char* verb_many) {
  if (numbers.size() == 1) {
    return "line " + std::to_string(numbers[0]) + " of the list " + verb_one;
  }
  return "lines " + numbers_list(numbers) + " of the list " + verb_many;
}

std::string stops_because(const RunError& error) {
  return std::string(error_message(error.number));
}

// Reads the lines of `bytes` (up to the first byte 26, a UTF-8 byte-order
// mark at the start passed) into `text`, each line's ad line written over
// the bytes already read, and shows each line to `each` as the reader gave
// it. With `cp437_forms`, a line of UTF-8 whose characters all have a CP437
// glyph is followed by its CP437 form, as the passes use it. On a RunError
// `text` holds the lines before.
void read_ad_lines(std::string bytes, clean::ListText& text,
                   const std::function<void(std::string_view)>& each, bool cp437_forms,
                   std::vector<std::uint32_t>* file_lines = nullptr) {
  text.bytes = std::move(bytes);
  text.bytes.resize(std::min(text.bytes.find(kEndMark), text.bytes.size()));
  if (std::string_view(text.bytes).starts_with(files::kByteOrderMark)) {
    text.bytes.erase(0, files::kByteOrderMark.size());
  }
  text.lines.clear();
  if (file_lines != nullptr) file_lines->clear();
  std::uint32_t number = 0;
  // The reader is always ahead of the writer: each line's ad line is at most
  // the line's bytes, which the source has taken by the time it is written.
  // The CP437 forms, which would outrun it, are gathered apart and put after.
  files::ByteSource source = memory_source(text.bytes);
  char* const out = text.bytes.data();
  std::size_t kept = 0;
  std::string forms;
  std::vector<std::size_t> form_lines;  // the lines whose extent lies in `forms`
  auto finish = [&] {
    text.bytes.resize(kept);
    for (std::size_t line : form_lines) text.lines[line].begin += static_cast<std::uint32_t>(kept);
    text.bytes += forms;
  };
  try {
    while (!files::at_end(source)) {
      const std::string line = files::read_line(source, kCheckSite);
      if (each) each(line);
      ++number;
      if (file_lines != nullptr) file_lines->push_back(number);
      if (line.empty()) {
        text.lines.push_back(clean::ListText::Extent{});
        continue;
      }
      const std::string_view ad_line = clean::ad_line_view(line);
      std::memcpy(out + kept, ad_line.data(), ad_line.size());
      text.lines.push_back(clean::ListText::Extent{static_cast<std::uint64_t>(kept),
                                                   static_cast<std::uint32_t>(ad_line.size())});
      kept += ad_line.size();
      if (!cp437_forms) continue;
      const clean::Utf8Line utf8 = clean::read_utf8_line(line);
      if (utf8.kind != clean::Utf8Line::kMapped) continue;
      const std::string_view form = clean::ad_line_view(utf8.cp437);
      form_lines.push_back(text.lines.size());
      if (file_lines != nullptr) file_lines->push_back(number);
      text.lines.push_back(clean::ListText::Extent{static_cast<std::uint32_t>(forms.size()),
                                                   static_cast<std::uint32_t>(form.size())});
      forms += form;
    }
  } catch (const RunError&) {
    finish();
    throw;
  }
  finish();
}

}  // namespace

clean::ListText read_list_lines(std::string bytes, std::vector<std::uint32_t>* file_lines) {
  clean::ListText text;
  read_ad_lines(std::move(bytes), text, nullptr, true, file_lines);
  return text;
}

namespace {

// The list as a run reads it: the count's view (field by field) and the
// passes' view (line by line), with what each line shows.
struct ListReading {
  std::size_t fields = 0;
  std::optional<RunError> count_failure;
  clean::ListText text;
  std::optional<RunError> line_failure;
  std::vector<std::size_t> long_lines, empty_lines, trailing, unmapped;
  std::vector<std::pair<std::size_t, std::string>> mapped;  // line, CP437 form
  bool byte_order_mark = false;
  bool data_after_end = false;
  std::size_t cut_at = 0;

  std::size_t line_count() const { return text.lines.size(); }
};

void count_fields(std::string_view data, ListReading& reading) {
  files::ByteSource source = memory_source(data);
  try {
    while (!files::at_end(source)) {
      files::read_field(source, kCheckSite);
      ++reading.fields;
    }
  } catch (const RunError& error) {
    reading.count_failure = error;
  }
}

void read_lines(std::string bytes, ListReading& reading) {
  try {
    std::size_t number = 0;
    read_ad_lines(
        std::move(bytes), reading.text,
        [&](std::string_view line) {
          ++number;
          if (line.size() > clean::kAdLineCut) reading.long_lines.push_back(number);
          if (line.empty()) reading.empty_lines.push_back(number);
          if (clean::ad_line_view(line).back() == ' ') reading.trailing.push_back(number);
          clean::Utf8Line utf8 = clean::read_utf8_line(line);
          if (utf8.kind == clean::Utf8Line::kMapped) {
            reading.mapped.emplace_back(number, std::move(utf8.cp437));
          }
          if (utf8.kind == clean::Utf8Line::kUnmapped) reading.unmapped.push_back(number);
        },
        false);
  } catch (const RunError& error) {
    reading.line_failure = error;
  }
}

ListReading read_list(std::string bytes, std::size_t cut_at) {
  ListReading reading;
  reading.cut_at = cut_at;
  reading.byte_order_mark = std::string_view(bytes).starts_with(files::kByteOrderMark);
  const std::size_t data_size = std::min(bytes.find(kEndMark), bytes.size());
  reading.data_after_end =
      data_size < bytes.size() && bytes.find_first_not_of(kEndMark, data_size) != std::string::npos;
  count_fields(std::string_view(bytes).substr(0, data_size), reading);
  read_lines(std::move(bytes), reading);
  return reading;
}

// A repeat: a line whose ad line an earlier line has. The line numbers
// sorted by ad line, then by number, put each first one before its repeats.
std::vector<std::size_t> repeated_lines(const clean::ListText& text) {
  const std::size_t line_count = text.lines.size();
  std::vector<std::uint32_t> order(line_count);
  for (std::size_t i = 0; i < line_count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = text.ad_line(a).compare(text.ad_line(b));
    return c < 0 || (c == 0 && a < b);
  });
  std::vector<std::size_t> repeats;
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (text.ad_line(order[i]) == text.ad_line(order[i - 1])) repeats.push_back(order[i] + 1);
  }
  std::sort(repeats.begin(), repeats.end());
  return repeats;
}

void add(Findings& findings, Verdict verdict, std::string text) {
  findings.push_back(Finding{verdict, std::move(text)});
}

void find_count(const ListReading& r, Findings& findings) {
  if (r.count_failure) {
    std::string why = r.count_failure->number == kInputPastEnd
                          ? " (the list ends in spaces after its last line end)"
                          : "";
    add(findings, Verdict::kProblem,
        "a run stops while counting the list: " + stops_because(*r.count_failure) + why);
    return;
  }
  const std::size_t lines = r.line_count();
  std::string total = "the list has " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                      " and " + std::to_string(r.fields) + (r.fields == 1 ? " field" : " fields") +
                      ": a run shows the total " + std::to_string(r.fields);
  if (r.fields > lines) total += " (a line with commas counts once per part)";
  add(findings, Verdict::kOk, total);
}

void find_line_failure(const ListReading& r, Findings& findings) {
  if (!r.line_failure) return;
  add(findings, Verdict::kProblem,
      "a run stops reading line " + std::to_string(r.line_count() + 1) +
          " of the list: " + stops_because(*r.line_failure) +
          (r.line_failure->number == kIllegalFunctionCall
               ? " (a line of more than " + report::grouped(files::kMaxCollected) + " bytes)"
               : std::string()));
}

void find_empty_list(const ListReading& r, Findings& findings) {
  if (r.line_count() != 0 || r.line_failure) return;
  add(findings, Verdict::kNote, "the list is empty: a run cuts nothing");
}

void find_long_lines(const ListReading& r, Findings& findings) {
  if (r.long_lines.empty()) return;
  add(findings, Verdict::kNote,
      lines_are(r.long_lines) + " longer than 80 bytes: only the first 80 bytes " +
          (r.long_lines.size() == 1 ? "are cut" : "of each are cut"));
}

void find_empty_lines(const ListReading& r, Findings& findings) {
  if (r.empty_lines.empty()) return;
  add(findings, Verdict::kNote,
      lines_are(r.empty_lines) +
          " empty: " + (r.empty_lines.size() == 1 ? "it stands" : "each stands") +
          " for a fixed word of " + std::to_string(clean::kEmptyLineStandIn.size()) +
          " letters (a profanity), cut wherever a description holds it; delete the line "
          "unless that is meant");
}

void find_repeats(const ListReading& r, Findings& findings) {
  const std::vector<std::size_t> repeats = repeated_lines(r.text);
  if (repeats.empty()) return;
  add(findings, Verdict::kNote,
      lines_do(repeats, "repeats an earlier line", "repeat earlier lines") +
          " (as far as their first 80 bytes go): a repeat seldom changes what is cut");
}

void find_trailing_spaces(const ListReading& r, Findings& findings) {
  if (r.trailing.empty()) return;
  add(findings, Verdict::kNote,
      lines_do(r.trailing, "ends", "end") +
          " in spaces: they are cut only where the description holds the same spaces");
}

void find_utf8(const ListReading& r, Findings& findings) {
  if (r.byte_order_mark) {
    add(findings, Verdict::kNote,
        "the list starts with a UTF-8 byte-order mark: a run passes over it");
  }
  for (const auto& [number, form] : r.mapped) {
    add(findings, Verdict::kNote,
        "line " + std::to_string(number) +
            " of the list is UTF-8: a run cuts it as it stands and in CP437, " +
            report::quoted(clean::ad_line_view(form)));
  }
  if (r.unmapped.empty()) return;
  add(findings, Verdict::kNote,
      lines_do(r.unmapped, "holds", "hold") +
          " UTF-8 with characters CP437 lacks: they are cut only where a description holds the "
          "same UTF-8 bytes");
}

void find_data_after_end(const ListReading& r, Findings& findings) {
  if (!r.data_after_end) return;
  add(findings, Verdict::kNote,
      "the list holds a byte 26 after line " + std::to_string(r.line_count()) +
          ": a run reads nothing after it");
}

void find_cut(const ListReading& r, Findings& findings) {
  if (r.cut_at == 0) return;
  add(findings, Verdict::kNote,
      "only the list's first " + std::to_string(r.cut_at) +
          " bytes were checked; a run reads it all");
}

}  // namespace

Findings check_list(std::string bytes, std::size_t cut_at) {
  const ListReading reading = read_list(std::move(bytes), cut_at);
  Findings findings;
  for (auto* find :
       {find_count, find_line_failure, find_empty_list, find_long_lines, find_empty_lines,
        find_repeats, find_trailing_spaces, find_utf8, find_data_after_end, find_cut}) {
    find(reading, findings);
  }
  return findings;
}

}  // namespace quorvine::run
