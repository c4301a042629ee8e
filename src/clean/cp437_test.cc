#include "clean/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::clean {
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

TEST(Cp437, Utf8LinesAndTheirCp437Form) {
  struct Case {
    std::string line;
    Utf8Line::Kind kind;
    std::string cp437;
  } cases[] = {
      {"\xE2\x96\x91\xE2\x96\x92 Ye Olde BBS 555-1234 \xE2\x96\x92\xE2\x96\x91", Utf8Line::kMapped,
       "\xB0\xB1 Ye Olde BBS 555-1234 \xB1\xB0"},
      {"\xE2\x98\xBA \xE2\x8C\x82 \xC2\xA0\tx", Utf8Line::kMapped, "\x01 \x7F \xFF\tx"},
      {"plain ASCII", Utf8Line::kNotBeyondAscii, ""},
      {"\xB0\xB1 CP437 already", Utf8Line::kNotBeyondAscii, ""},
      {"\xC0\xAF overlong", Utf8Line::kNotBeyondAscii, ""},
      {"\xED\xA0\x80 surrogate", Utf8Line::kNotBeyondAscii, ""},
      {"cut off \xE2\x96", Utf8Line::kNotBeyondAscii, ""},
      {"\xE2\x82\xAC euro sign", Utf8Line::kUnmapped, ""},
      {"\xF0\x9F\x98\x80 emoji", Utf8Line::kUnmapped, ""},
  };
  for (const Case& c : cases) {
    const Utf8Line got = read_utf8_line(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.cp437, c.cp437) << c.line;
  }
  // Every glyph comes back to its byte.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(cp437_byte_of(cp437_code_point(static_cast<unsigned char>(byte))), byte) << byte;
  }
}

}  // namespace
}  // namespace quorvine::clean
