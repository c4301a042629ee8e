// How the cleaning's fuzz targets take a small ad-line list from their input:
// the bytes up to the first byte 0xFF are the list, split at LF; the rest is
// the text to clean.
#ifndef QUORVINE_FUZZ_LIST_INPUT_H_
#define QUORVINE_FUZZ_LIST_INPUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::fuzz {

struct ListInput {
  std::vector<std::string> list_lines;  // at most the number asked for
  std::string_view text;                // the whole input when it holds no 0xFF
  bool has_list = false;                // the input holds a 0xFF
};

inline ListInput split_list_input(std::string_view input, std::size_t most_lines) {
  ListInput split;
  const std::size_t end = input.find('\xff');
  split.has_list = end != std::string_view::npos;
  const std::string_view list = split.has_list ? input.substr(0, end) : std::string_view();
  split.text = split.has_list ? input.substr(end + 1) : input;
  for (std::size_t start = 0; start < list.size() && split.list_lines.size() < most_lines;) {
    std::size_t line_end = list.find('\n', start);
    if (line_end == std::string_view::npos) line_end = list.size();
    split.list_lines.emplace_back(list.substr(start, line_end - start));
    start = line_end + 1;
  }
  return split;
}

}  // namespace quorvine::fuzz

#endif  // QUORVINE_FUZZ_LIST_INPUT_H_
