// The glyphs of code page 437, the character set the screen's messages are
// written in: what each byte looks like, as Unicode.
#ifndef QUORVINE_REPORT_CP437_H_
#define QUORVINE_REPORT_CP437_H_

#include <string_view>

namespace quorvine::report {

// The code point of the glyph shown for `byte`: the control bytes 1 to 31
// and 127 have pictures of their own (1 is U+263A, 127 is U+2302); byte 0
// shows nothing and maps to a space.
char32_t cp437_code_point(unsigned char byte);

// The same glyph encoded as UTF-8: one to three bytes, never a control byte.
std::string_view cp437_utf8(unsigned char byte);

// What a terminal is sent to show `byte`: its glyph as UTF-8 when the
// terminal's locale uses UTF-8; otherwise the byte itself, except that a byte
// a terminal could take as a control (below 32, 127, 128 to 159) becomes '?'
// and byte 0 a space. Never a control byte.
std::string_view terminal_glyph(unsigned char byte, bool utf8);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_CP437_H_
