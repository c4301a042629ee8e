// The description as the cleaner holds it: one byte string in which every line
// break has become a space.
#ifndef QUORVINE_CLEAN_DESCRIPTION_TEXT_H_
#define QUORVINE_CLEAN_DESCRIPTION_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// Turns the bytes of a description file into one line of text: every line
// break (CR LF, LF CR or a lone LF, taken left to right) becomes one space,
// then every NUL byte is dropped; a lone CR and every other byte are carried
// through unchanged. Line breaks are those of the file as read, so a CR and
// an LF separated only by NULs are two: the CR stays, the LF becomes a space.
// No LF is left in the result. One scan; never fails.
std::string remove_line_breaks(std::string_view file_bytes);

// Bytes [begin, end) of a file.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// The same text, and for each of its bytes the file bytes it stands for
// (`origins[i]` for `text[i]`: one byte, or both bytes of a line break).
std::string remove_line_breaks(std::string_view file_bytes, std::vector<ByteSpan>& origins);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_DESCRIPTION_TEXT_H_
