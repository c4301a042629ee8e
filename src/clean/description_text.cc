#include "clean/description_text.h"

namespace quorvine::clean {

std::string remove_line_breaks(std::string_view file_bytes) {
  std::string text;
  text.reserve(file_bytes.size());
  const std::size_t n = file_bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<unsigned char>(file_bytes[i]);
    if (byte == '\r' && i + 1 < n && static_cast<unsigned char>(file_bytes[i + 1]) == '\n') {
      text.push_back(' ');
      ++i;
    } else if (byte != 0) {
      text.push_back(file_bytes[i]);
    }
  }
  return text;
}

}  // namespace quorvine::clean
