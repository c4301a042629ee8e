#include "clean/description_text.h"

#include <cstring>

namespace quorvine::clean {

namespace {

// A text without NUL, the usual case: the bytes between CRs are copied whole.
// Returns the end of what was written.
char* replace_line_ends(std::string_view file_bytes, char* out) {
  const char* in = file_bytes.data();
  const char* const end = in + file_bytes.size();
  while (in < end) {
    const void* found = std::memchr(in, '\r', static_cast<std::size_t>(end - in));
    const char* cr = found == nullptr ? end : static_cast<const char*>(found);
    std::memcpy(out, in, static_cast<std::size_t>(cr - in));
    out += cr - in;
    in = cr;
    if (in == end) break;
    if (in + 1 < end && in[1] == '\n') {
      *out++ = ' ';
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  return out;
}

}  // namespace

std::string remove_line_breaks(std::string_view file_bytes) {
  if (file_bytes.empty()) return std::string();
  std::string text(file_bytes.size(), '\0');
  if (std::memchr(file_bytes.data(), '\0', file_bytes.size()) == nullptr) {
    text.resize(static_cast<std::size_t>(replace_line_ends(file_bytes, text.data()) - text.data()));
    return text;
  }
  char* out = text.data();
  const char* in = file_bytes.data();
  const char* const end = in + file_bytes.size();
  while (in < end) {
    const char byte = *in++;
    if (static_cast<unsigned char>(byte) > '\r') {
      *out++ = byte;  // by far the most bytes: neither CR nor NUL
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
