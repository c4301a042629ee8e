// The description as the cleaner holds it: one byte string in which every line
// break has become a space.
#ifndef QUORVINE_CLEAN_DESCRIPTION_TEXT_H_
#define QUORVINE_CLEAN_DESCRIPTION_TEXT_H_

#include <string>
#include <string_view>

namespace quorvine::clean {

// Turns the bytes of a description file into one line of text: every CR LF
// pair becomes one space, then every NUL byte is dropped; every other byte is
// carried through unchanged. Pairs are those of the file as read, so a CR and
// an LF separated only by NULs become adjacent and stay CR LF; a lone CR or
// LF, and LF CR, stay as they are. One scan; never fails.
std::string remove_line_breaks(std::string_view file_bytes);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_DESCRIPTION_TEXT_H_
