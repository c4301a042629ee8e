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
#include "list_input.h"
#include "support/literal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvine::fuzz::ListInput input = quorvine::fuzz::split_list_input(
      std::string_view(reinterpret_cast<const char*>(data), size), 16);
  const std::string_view description = input.text;
  if (description.size() > 2048) return 0;  // the model is quadratic
  const std::vector<std::string>& list_lines = input.list_lines;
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
