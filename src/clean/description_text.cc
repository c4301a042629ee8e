#include "clean/description_text.h"

namespace quorvine::clean {
namespace {

// The one scan of the line-break rule. `keep(byte, first, end)` is told of
// each byte of the text in order, with the file bytes [first, end) it stands
// for (a line break's space stands for both of its bytes).
template <typename Keep>
void scan_line_breaks(std::string_view file_bytes, Keep&& keep) {
  const char* const begin = file_bytes.data();
  const char* in = begin;
  const char* const end = in + file_bytes.size();
  while (in < end) {
    const char* const at = in;
    const char byte = *in++;
    if (static_cast<unsigned char>(byte) > '\r') {
      keep(byte, at - begin, in - begin);  // by far the most bytes: neither CR, LF nor NUL
    } else if (byte == '\n') {
      if (in < end && *in == '\r') ++in;
      keep(' ', at - begin, in - begin);
    } else if (byte == '\r' && in < end && *in == '\n') {
      ++in;
      keep(' ', at - begin, in - begin);
    } else if (byte != '\0') {
      keep(byte, at - begin, in - begin);
    }
  }
}

}  // namespace

std::string remove_line_breaks(std::string_view file_bytes) {
  std::string text(file_bytes.size(), '\0');
  char* out = text.data();
  scan_line_breaks(file_bytes, [&](char byte, std::ptrdiff_t, std::ptrdiff_t) { *out++ = byte; });
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string remove_line_breaks(std::string_view file_bytes, std::vector<ByteSpan>& origins) {
  std::string text;
  text.reserve(file_bytes.size());
  origins.clear();
  origins.reserve(file_bytes.size());
  scan_line_breaks(file_bytes, [&](char byte, std::ptrdiff_t first, std::ptrdiff_t end) {
    text.push_back(byte);
    origins.push_back(ByteSpan{static_cast<std::size_t>(first), static_cast<std::size_t>(end)});
  });
  return text;
}

}  // namespace quorvine::clean
