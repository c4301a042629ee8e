#include "run/check/check_list.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/description.h"
#include "base/run_error.h"
#include "clean/ad_list.h"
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

}  // namespace

std::vector<std::string> read_list_lines(std::string_view bytes) {
  files::ByteSource source = memory_source(bytes.substr(0, bytes.find(kEndMark)));
  std::vector<std::string> lines;
  while (!files::at_end(source)) lines.push_back(files::read_line(source, kCheckSite));
  return lines;
}

Findings check_list(std::string_view bytes, std::size_t cut_at) {
  Findings findings;
  auto add = [&](Verdict verdict, std::string text) {
    findings.push_back(Finding{verdict, std::move(text)});
  };

  std::string_view data = bytes.substr(0, bytes.find(kEndMark));

  // The passes' view: line by line.
  std::vector<std::string> lines;
  std::optional<RunError> line_failure;
  {
    files::ByteSource source = memory_source(data);
    try {
      while (!files::at_end(source)) lines.push_back(files::read_line(source, kCheckSite));
    } catch (const RunError& error) {
      line_failure = error;
    }
  }
  // The count's view: field by field.
  std::size_t fields = 0;
  std::optional<RunError> count_failure;
  {
    files::ByteSource source = memory_source(data);
    try {
      while (!files::at_end(source)) {
        files::read_field(source, kCheckSite);
        ++fields;
      }
    } catch (const RunError& error) {
      count_failure = error;
    }
  }

  if (count_failure) {
    std::string why = count_failure->number == kInputPastEnd
                          ? " (the list ends in spaces after its last line end)"
                          : "";
    add(Verdict::kProblem,
        "a run stops while counting the list: " + stops_because(*count_failure) + why);
  } else {
    std::string text = "the list has " + std::to_string(lines.size()) +
                       (lines.size() == 1 ? " line" : " lines") + " and " + std::to_string(fields) +
                       (fields == 1 ? " field" : " fields") + ": a run shows the total " +
                       std::to_string(fields);
    if (fields > lines.size()) text += " (a line with commas counts once per part)";
    add(Verdict::kOk, text);
  }
  if (line_failure) {
    add(Verdict::kProblem,
        "a run stops reading line " + std::to_string(lines.size() + 1) +
            " of the list: " + stops_because(*line_failure) +
            (line_failure->number == kIllegalFunctionCall ? " (a line of more than 32,766 bytes)"
                                                          : ""));
  }
  if (lines.empty() && !line_failure) add(Verdict::kNote, "the list is empty: a run cuts nothing");

  std::vector<std::size_t> long_lines, empty_lines, repeats, trailing;
  std::map<std::string_view, std::size_t> first_seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::size_t number = i + 1;
    if (line.size() > clean::kAdLineCut) long_lines.push_back(number);
    if (line.empty()) empty_lines.push_back(number);
    std::string_view ad_line = clean::ad_line_view(line);
    if (ad_line.back() == ' ') trailing.push_back(number);
    if (!first_seen.emplace(ad_line, number).second) repeats.push_back(number);
  }

  if (!long_lines.empty()) {
    add(Verdict::kNote, lines_are(long_lines) + " longer than 80 bytes: only the first 80 bytes " +
                            (long_lines.size() == 1 ? "are cut" : "of each are cut"));
  }
  if (!empty_lines.empty()) {
    add(Verdict::kNote, lines_are(empty_lines) +
                            " empty: " + (empty_lines.size() == 1 ? "it stands" : "each stands") +
                            " for the text " + report::quoted(clean::kEmptyLineStandIn));
  }
  if (!repeats.empty()) {
    add(Verdict::kNote, lines_do(repeats, "repeats an earlier line", "repeat earlier lines") +
                            " (as far as their first 80 bytes go): a repeat seldom changes "
                            "what is cut");
  }
  if (!trailing.empty()) {
    add(Verdict::kNote, lines_do(trailing, "ends", "end") +
                            " in spaces: they are cut only where the description holds the "
                            "same spaces");
  }
  if (data.size() < bytes.size() &&
      bytes.find_first_not_of(kEndMark, data.size()) != std::string_view::npos) {
    add(Verdict::kNote, "the list holds a byte 26 after line " + std::to_string(lines.size()) +
                            ": a run reads nothing after it");
  }
  if (cut_at != 0) {
    add(Verdict::kNote, "only the list's first " + std::to_string(cut_at) +
                            " bytes were checked; a run reads it all");
  }
  return findings;
}

}  // namespace quorvine::run
