#include "report/shown_text.h"

namespace quorvine::report {

std::string shown_argument(std::string_view arg) {
  constexpr const char* kHexDigits = "0123456789ABCDEF";
  std::string out;
  for (char c : arg) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    }
  }
  return out;
}

std::string quoted(std::string_view bytes) { return "\"" + shown_argument(bytes) + "\""; }

std::string grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace quorvine::report
