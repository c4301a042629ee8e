// The whole cleaning of a description against the literal model: the fast
// result, with the list streamed line by line as a run reads it and with the
// list prepared once as the preview uses it, must equal the step-by-step
// result byte for byte. The input holds a small list (up to the first byte
// 0xFF, split at LF) and then the description's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clean/cleaning.h"
#include "clean/prepared_list.h"
#include "support/literal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\xff');
  std::string_view list =
      split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  std::string_view description = split == std::string_view::npos ? input : input.substr(split + 1);
  if (description.size() > 2048) return 0;  // the model is quadratic

  std::vector<std::string> list_lines;
  for (std::size_t start = 0; start < list.size() && list_lines.size() < 16;) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    list_lines.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> fast = quorvine::clean::clean_description(description, list_lines);
  std::vector<std::string> slow = quorvine::literal::clean_description(description, list_lines);
  if (fast != slow) {
    std::fprintf(stderr, "fast and literal cleaning differ (%zu vs %zu lines)\n", fast.size(),
                 slow.size());
    std::abort();
  }
  const quorvine::clean::PreparedList prepared(list_lines);
  quorvine::clean::PreparedListSource source(prepared);
  quorvine::clean::CleaningObserver nobody;
  std::vector<std::string> indexed;
  quorvine::clean::clean_description(description, source, nobody,
                                     [&](std::string_view line) { indexed.emplace_back(line); });
  if (indexed != slow) {
    std::fprintf(stderr, "cleaning with the prepared list and literal cleaning differ\n");
    std::abort();
  }
  return 0;
}
