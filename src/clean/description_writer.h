// Re-wrapping the cleaned text into the lines of the new description.
#ifndef QUORVINE_CLEAN_DESCRIPTION_WRITER_H_
#define QUORVINE_CLEAN_DESCRIPTION_WRITER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// A text longer than this is wrapped; a space at this position (1-based) or
// later no longer lets the word before it stay on the line.
inline constexpr std::size_t kWrapLength = 44;
// The length of the line that a word too long for a line is broken at.
inline constexpr std::size_t kForcedCut = 43;

// The lines of the new description, in order, without their CR LF (the run
// layer writes each with write_line); an empty text gives no lines.
//
// Lines are cut off the front of the text at spaces (byte 32 only): a word
// stays on a line when the space after it lies at position 43 or earlier. A
// line start at which a word of 43 bytes or more is followed by a space gets
// a forced cut: the first 43 bytes of the text (with the words before the
// long word on that line) become the line and the rest of the word begins the
// next. Every cut line is trimmed of spaces at both ends (it may become
// empty) and the text goes on after the spaces that follow it. Wrapping stops
// when the text is 44 bytes or less, holds no space, or no space follows the
// line start; what is left is the last line, with every CR removed and
// nothing trimmed, however long it is. Linear in the text; never fails.
std::vector<std::string> wrap_description(std::string_view text);

// The same lines, handed to `emit` one by one in order instead of collected:
// the writer can put each out as it comes, with no string made per line. The
// view is valid only during the call.
void for_each_wrapped_line(std::string_view text,
                           const std::function<void(std::string_view line)>& emit);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_DESCRIPTION_WRITER_H_
