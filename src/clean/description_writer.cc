#include "clean/description_writer.h"

#include <algorithm>

namespace quorvine::clean {
namespace {

constexpr char kSpace = ' ';

std::string_view trim_spaces(std::string_view line) {
  while (!line.empty() && line.front() == kSpace) line.remove_prefix(1);
  while (!line.empty() && line.back() == kSpace) line.remove_suffix(1);
  return line;
}

// The text still to be wrapped: a suffix of the input. Positions are 1-based
// from its front, as the wrap rules count them.
class Rest {
 public:
  explicit Rest(std::string_view input) : input_(input), last_space_(input.rfind(kSpace)) {}

  std::size_t size() const { return input_.size() - front_; }
  bool holds_space() const { return last_space_ != npos && last_space_ >= front_; }

  // The position of the first space at or after `from`, or 0 when there is
  // none. The search looks no further than a space could still make a
  // difference (past both 44 and from + 44, every answer leads to the same
  // forced cut); beyond that it answers with a position past that limit.
  std::size_t find_space(std::size_t from) const {
    const std::size_t start = front_ + from - 1;
    if (!holds_space() || start > last_space_) return 0;
    const std::size_t limit = std::max(from + kWrapLength, kWrapLength);
    const std::size_t end = std::min(front_ + limit, input_.size());
    const std::size_t found = input_.substr(0, end).find(kSpace, start);
    return found == npos ? limit + 1 : found - front_ + 1;
  }

  // Cuts the first `length` bytes off as a trimmed line; the rest then starts
  // after the spaces that follow them.
  std::string cut(std::size_t length) {
    const std::string_view line = trim_spaces(input_.substr(front_, length));
    front_ += length;
    while (front_ < input_.size() && input_[front_] == kSpace) ++front_;
    return std::string(line);
  }

  // The last line: the rest without its CRs.
  std::string last_line() const {
    std::string line;
    line.reserve(size());
    for (const char byte : input_.substr(front_)) {
      if (byte != '\r') line.push_back(byte);
    }
    return line;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::string_view input_;
  std::size_t front_ = 0;
  std::size_t last_space_;
};

}  // namespace

std::vector<std::string> wrap_description(std::string_view text) {
  std::vector<std::string> lines;
  Rest rest(text);
  std::size_t line_start = 1;  // where the word under inspection begins
  bool done = false;
  while (rest.holds_space() && !done && rest.size() > kWrapLength) {
    const std::size_t space = rest.find_space(line_start);
    if (space == 0) {
      done = true;  // no space follows the line start
    } else if (space < kWrapLength) {
      line_start = space + 1;  // the word fits; look at the next one
    } else if (space - line_start >= kWrapLength || line_start == 1) {
      // A word of 44 bytes or more, or a 43-byte word at the line start
      // (space at 44): no cut at a space makes progress, so break at 43.
      lines.push_back(rest.cut(kForcedCut));
      line_start = 1;
    } else {
      lines.push_back(rest.cut(line_start - 1));
      line_start = 1;
    }
  }
  if (rest.size() > 0) lines.push_back(rest.last_line());
  return lines;
}

}  // namespace quorvine::clean
