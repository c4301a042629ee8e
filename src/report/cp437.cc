#include "report/cp437.h"

#include <string>

namespace quorvine::report {

std::string_view terminal_glyph(unsigned char byte, bool utf8) {
  if (utf8) return cp437_utf8(byte);
  static const std::string raw = [] {
    std::string all(256, '?');
    all[0] = ' ';
    for (int b = 1; b < 256; ++b) {
      bool control = b < 32 || b == 127 || (b >= 128 && b < 160);
      if (!control) all[b] = static_cast<char>(b);
    }
    return all;
  }();
  return std::string_view(raw).substr(byte, 1);
}

}  // namespace quorvine::report
