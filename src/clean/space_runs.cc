#include "clean/space_runs.h"

namespace quorvine::clean {

std::string collapse_space_runs(std::string_view text) {
  std::string collapsed(text.size(), '\0');
  char* out = collapsed.data();
  // Every byte is written; the write position moves on unless the byte is a
  // space after a space. Without a branch per byte, a text full of short
  // words costs no mispredictions.
  char before = '\0';
  for (const char byte : text) {
    *out = byte;
    out += byte != ' ' || before != ' ';
    before = byte;
  }
  collapsed.resize(static_cast<std::size_t>(out - collapsed.data()));
  return collapsed;
}

}  // namespace quorvine::clean
