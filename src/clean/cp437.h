// The glyphs of code page 437, the character set of BBS descriptions and of
// the screen's messages: what each byte looks like, as Unicode, and the way
// back from Unicode text a sysop typed in a UTF-8 editor.
#ifndef QUORVINE_CLEAN_CP437_H_
#define QUORVINE_CLEAN_CP437_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvine::clean {

// The code point of the glyph shown for `byte`: the control bytes 1 to 31
// and 127 have pictures of their own (1 is U+263A, 127 is U+2302); byte 0
// shows nothing and maps to a space.
char32_t cp437_code_point(unsigned char byte);

// The same glyph encoded as UTF-8: one to three bytes, never a control byte.
std::string_view cp437_utf8(unsigned char byte);

// The byte whose glyph is `code_point`: an ASCII code point is its own byte;
// another is the byte 1-31, 127 or 128-255 that shows it. None when no byte
// does.
std::optional<unsigned char> cp437_byte_of(char32_t code_point);

// What a line of text is, read as UTF-8.
struct Utf8Line {
  enum Kind {
    kNotBeyondAscii,  // not UTF-8, or ASCII only: its bytes are all there is
    kMapped,          // UTF-8 beyond ASCII, every character a CP437 glyph
    kUnmapped,        // UTF-8 beyond ASCII with a character CP437 lacks
  };
  Kind kind = kNotBeyondAscii;
  std::string cp437;  // kMapped: the line in CP437, one byte per character
};
Utf8Line read_utf8_line(std::string_view line);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_CP437_H_
