// The keep-layout cut against the literal model, with the list in memory and
// with the list prepared as the preview uses it: all three must agree byte
// for byte, and the cut flag must say whether the bytes changed.
// The input holds a small list (up to the first byte 0xFF, split at LF; its
// lines may hold a CR, which can match no line) and then the description.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clean/kept_layout.h"
#include "clean/prepared_list.h"
#include "support/literal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  const std::string_view list =
      split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  const std::string_view description =
      split == std::string_view::npos ? input : input.substr(split + 1);
  if (description.size() > 2048) return 0;  // the model is quadratic

  std::vector<std::string> list_lines;
  for (std::size_t start = 0; start < list.size() && list_lines.size() < 16;) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    list_lines.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  const quorvine::clean::KeptLayout fast =
      quorvine::clean::cut_keeping_layout(description, list_lines);
  const std::string slow = quorvine::literal::keep_layout(description, list_lines);
  if (fast.bytes != slow) {
    std::fprintf(stderr, "keep-layout cut and literal model differ\n");
    std::abort();
  }
  // Cutting only ever removes bytes: the text changed exactly when the
  // passes deleted something.
  if (fast.cut != (fast.bytes != description)) {
    std::fprintf(stderr, "the cut flag does not say whether the bytes changed\n");
    std::abort();
  }
  const quorvine::clean::PreparedList prepared(list_lines);
  quorvine::clean::PreparedListSource source(prepared);
  quorvine::clean::CleaningObserver nobody;
  const quorvine::clean::KeptLayout indexed =
      quorvine::clean::cut_keeping_layout(description, source, nobody);
  if (indexed.bytes != slow || indexed.cut != fast.cut) {
    std::fprintf(stderr, "keep-layout cut with the prepared list differs\n");
    std::abort();
  }
  return 0;
}
