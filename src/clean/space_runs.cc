#include "clean/space_runs.h"

namespace quorvine::clean {

std::string collapse_space_runs(std::string_view text) {
  std::string collapsed(text.size(), '\0');
  char* out = collapsed.data();
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    const char byte = *in++;
    *out++ = byte;
    if (byte == ' ') {
      while (in < end && *in == ' ') ++in;
    }
  }
  collapsed.resize(static_cast<std::size_t>(out - collapsed.data()));
  return collapsed;
}

}  // namespace quorvine::clean
