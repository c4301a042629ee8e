// What a terminal is sent to show a byte of code page 437, the character set
// the screen's messages are written in (the glyphs: clean/cp437.h).
#ifndef QUORVINE_REPORT_CP437_H_
#define QUORVINE_REPORT_CP437_H_

#include <string_view>

#include "clean/cp437.h"

namespace quorvine::report {

using clean::cp437_code_point;
using clean::cp437_utf8;

// What a terminal is sent to show `byte`: its glyph as UTF-8 when the
// terminal's locale uses UTF-8; otherwise the byte itself, except that a byte
// a terminal could take as a control (below 32, 127, 128 to 159) becomes '?'
// and byte 0 a space. Never a control byte.
std::string_view terminal_glyph(unsigned char byte, bool utf8);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_CP437_H_
