#include "clean/description_writer.h"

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
  // none. The space found last is kept: a later search that starts at or
  // before it, with no space between its start and that of the search that
  // found it, gets it without looking. That holds for every search of the
  // wrap (a cut never leaves a space between the new front and the search
  // before it), so no byte is searched twice.
  std::size_t find_space(std::size_t from) {
    const std::size_t start = front_ + from - 1;
    if (next_space_ == npos || next_space_ < start) {
      next_space_ = last_space_ == npos || start > last_space_ ? npos : input_.find(kSpace, start);
    }
    return next_space_ == npos ? 0 : next_space_ - front_ + 1;
  }

  // The position of the last space before position `before`, given one at
  // position `known` before it. Words are short, so the bytes just before
  // `before` are looked at first; when they hold no space, the spaces are
  // followed on from `known`.
  std::size_t last_space_before(std::size_t before, std::size_t known) {
    constexpr std::size_t kLookBack = 8;
    const std::size_t stop = before - known > kLookBack ? before - kLookBack : known;
    for (std::size_t p = before - 1; p > stop; --p) {
      if (input_[front_ + p - 1] == kSpace) return p;
    }
    if (stop == known) return known;
    for (std::size_t next = find_space(known + 1); next != 0 && next < before;
         next = find_space(known + 1)) {
      known = next;
    }
    return known;
  }

  // Cuts the first `length` bytes off as a trimmed line; the rest then starts
  // after the spaces that follow them.
  std::string_view cut(std::size_t length) {
    const std::string_view line = trim_spaces(input_.substr(front_, length));
    front_ += length;
    while (front_ < input_.size() && input_[front_] == kSpace) ++front_;
    return line;
  }

  // The last line: the rest without its CRs.
  std::string last_line() const {
    std::string line(size(), '\0');
    char* out = line.data();
    for (const char byte : input_.substr(front_)) {
      *out = byte;
      out += byte != '\r';
    }
    line.resize(static_cast<std::size_t>(out - line.data()));
    return line;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::string_view input_;
  std::size_t front_ = 0;
  std::size_t last_space_;
  std::size_t next_space_ = npos;  // the space found last
};

}  // namespace

void for_each_wrapped_line(std::string_view text,
                           const std::function<void(std::string_view line)>& emit) {
  Rest rest(text);
  while (rest.holds_space() && rest.size() > kWrapLength) {
    // Going from word to word, the line start ends up just after the last
    // space before position 44, and the space found next is the first one
    // from 44 on; none at all there ends the wrapping.
    std::size_t line_start = 1;
    std::size_t space = rest.find_space(1);
    if (space != 0 && space < kWrapLength) {
      line_start = rest.last_space_before(kWrapLength, space) + 1;
      space = rest.find_space(line_start);
    }
    if (space == 0) break;
    if (space - line_start >= kWrapLength || line_start == 1) {
      // A word of 44 bytes or more, or one of 43 at the line start (its space
      // at 44), where no cut at a space would make progress: break at 43.
      emit(rest.cut(kForcedCut));
    } else {
      emit(rest.cut(line_start - 1));
    }
  }
  if (rest.size() > 0) emit(rest.last_line());
}

std::vector<std::string> wrap_description(std::string_view text) {
  std::vector<std::string> lines;
  for_each_wrapped_line(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace quorvine::clean
