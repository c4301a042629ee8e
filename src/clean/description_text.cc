#include "clean/description_text.h"

namespace quorvine::clean {

std::string remove_line_breaks(std::string_view file_bytes) {
  std::string text(file_bytes.size(), '\0');
  char* out = text.data();
  const char* in = file_bytes.data();
  const char* const end = in + file_bytes.size();
  while (in < end) {
    const char byte = *in++;
    if (static_cast<unsigned char>(byte) > '\r') {
      *out++ = byte;  // by far the most bytes: neither CR, LF nor NUL
    } else if (byte == '\n') {
      *out++ = ' ';
      if (in < end && *in == '\r') ++in;
    } else if (byte == '\r' && in < end && *in == '\n') {
      *out++ = ' ';
      ++in;
    } else if (byte != '\0') {
      *out++ = byte;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace quorvine::clean
