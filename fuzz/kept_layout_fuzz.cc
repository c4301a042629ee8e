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
#include "list_input.h"
#include "support/literal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvine::fuzz::ListInput input = quorvine::fuzz::split_list_input(
      std::string_view(reinterpret_cast<const char*>(data), size), 16);
  const std::string_view description = input.text;
  if (description.size() > 2048) return 0;  // the model is quadratic
  const std::vector<std::string>& list_lines = input.list_lines;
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
