#include "report/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::report {
namespace {

TEST(Cp437, GlyphsOfTheBytesTheScreenUses) {
  struct Case {
    unsigned char byte;
    char32_t want;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {10, U'\u25D9'},  {13, U'\u266A'},
      {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {155, U'\u00A2'}, {176, U'\u2591'}, {219, U'\u2588'},
      {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_code_point(c.byte), c.want) << "byte " << int(c.byte);
  }
}

// Decodes one UTF-8 sequence of one to three bytes; 0 when it is not one.
char32_t decode(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  }
  return 0;
}

TEST(Cp437, EveryGlyphIsPrintableUtf8OfItsCodePoint) {
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<unsigned char>(byte);
    std::string_view utf8 = cp437_utf8(b);
    EXPECT_EQ(decode(utf8), cp437_code_point(b)) << "byte " << byte;
    char32_t c = cp437_code_point(b);
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << byte << " maps to a control";
    if (byte >= 32 && byte < 127) {
      EXPECT_EQ(utf8, std::string(1, char(byte)));
    }
  }
}

}  // namespace
}  // namespace quorvine::report
