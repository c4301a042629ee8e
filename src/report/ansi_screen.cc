#include "report/ansi_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvine::report {
namespace {

constexpr std::size_t kSauceSize = 128;

unsigned little_endian16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

class Painter {
 public:
  Painter(unsigned width, bool ice, std::span<const MarkSpan> marks) : ice_(ice), marks_(marks) {
    screen_.width = width;
  }

  void put(unsigned char glyph, std::size_t offset) {
    if (y_ >= kMaxRows) return;
    grow(y_);
    Cell& cell = screen_.cells[y_ * screen_.width + x_];
    cell = pen();
    cell.glyph = glyph;
    cell.marked = marked(offset);
    if (++x_ == screen_.width) {  // a full row: the next printable starts the next one
      x_ = 0;
      ++y_;
    }
  }
  void carriage_return() { x_ = 0; }
  void line_feed() {
    x_ = 0;
    ++y_;
  }
  void tab() { x_ = std::min<std::size_t>((x_ / 8 + 1) * 8, screen_.width - 1); }
  void back() { x_ -= x_ > 0; }

  // A control sequence: its parameters and its final byte.
  void sequence(std::span<const unsigned> params, bool has_params, char final_byte) {
    const unsigned first = has_params && params[0] > 0 ? params[0] : 1;
    switch (final_byte) {
      case 'm':
        sgr(has_params ? params : std::span<const unsigned>());
        break;
      case 'A':
        y_ -= std::min<std::size_t>(y_, first);
        break;
      case 'B':
        y_ = std::min<std::size_t>(y_ + first, kMaxRows);
        break;
      case 'C':
        x_ = std::min<std::size_t>(x_ + first, screen_.width - 1);
        break;
      case 'D':
        x_ -= std::min<std::size_t>(x_, first);
        break;
      case 'H':
      case 'f': {
        const unsigned row = has_params && params[0] > 0 ? params[0] : 1;
        const unsigned column = params.size() > 1 && params[1] > 0 ? params[1] : 1;
        y_ = std::min<std::size_t>(row - 1, kMaxRows);
        x_ = std::min<std::size_t>(column - 1, screen_.width - 1);
        break;
      }
      case 's':
        saved_x_ = x_;
        saved_y_ = y_;
        break;
      case 'u':
        x_ = saved_x_;
        y_ = saved_y_;
        break;
      case 'J':
        if (has_params && params[0] == 2) {
          std::fill(screen_.cells.begin(), screen_.cells.end(), Cell{});
          x_ = y_ = 0;
        }
        break;
      case 'K':
        if (y_ < kMaxRows) {
          grow(y_);
          Cell blank = pen();
          blank.glyph = ' ';
          std::fill(screen_.cells.begin() + static_cast<std::ptrdiff_t>(y_ * screen_.width + x_),
                    screen_.cells.begin() + static_cast<std::ptrdiff_t>((y_ + 1) * screen_.width),
                    blank);
        }
        break;
      default:
        break;
    }
  }

  AnsiScreen take() { return std::move(screen_); }

 private:
  void grow(std::size_t row) {
    if (screen_.cells.size() < (row + 1) * screen_.width) {
      screen_.cells.resize((row + 1) * screen_.width);
    }
  }

  void sgr(std::span<const unsigned> params) {
    if (params.empty()) params = std::span<const unsigned>(kReset);
    for (const unsigned p : params) {
      if (p == 0) {
        fg_ = 7;
        bg_ = 0;
        bold_ = blink_ = reverse_ = false;
      } else if (p == 1) {
        bold_ = true;
      } else if (p == 5 || p == 6) {
        blink_ = true;
      } else if (p == 7) {
        reverse_ = true;
      } else if (p == 22) {
        bold_ = false;
      } else if (p == 25) {
        blink_ = false;
      } else if (p == 27) {
        reverse_ = false;
      } else if (p >= 30 && p <= 37) {
        fg_ = static_cast<std::uint8_t>(p - 30);
      } else if (p == 39) {
        fg_ = 7;
      } else if (p >= 40 && p <= 47) {
        bg_ = static_cast<std::uint8_t>(p - 40);
      } else if (p == 49) {
        bg_ = 0;
      } else if (p >= 90 && p <= 97) {
        fg_ = static_cast<std::uint8_t>(p - 90 + 8);
      } else if (p >= 100 && p <= 107) {
        bg_ = static_cast<std::uint8_t>(p - 100 + 8);
      }
    }
  }

  // A cell in the pen's colours.
  Cell pen() const {
    Cell cell;
    std::uint8_t fg = bold_ ? static_cast<std::uint8_t>(fg_ | 8) : fg_;
    std::uint8_t bg = blink_ && ice_ ? static_cast<std::uint8_t>(bg_ | 8) : bg_;
    if (reverse_) std::swap(fg, bg);
    cell.fg = fg;
    cell.bg = bg;
    return cell;
  }

  bool marked(std::size_t offset) const {
    auto after =
        std::upper_bound(marks_.begin(), marks_.end(), offset,
                         [](std::size_t at, const MarkSpan& span) { return at < span.begin; });
    return after != marks_.begin() && offset < std::prev(after)->end;
  }

  static constexpr std::array<unsigned, 1> kReset = {0};
  AnsiScreen screen_;
  const bool ice_;
  const std::span<const MarkSpan> marks_;
  std::size_t x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
  std::uint8_t fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
};

}  // namespace

SauceFacts read_sauce(std::string_view bytes) {
  SauceFacts facts;
  std::size_t end = bytes.size();
  if (bytes.size() >= kSauceSize &&
      bytes.substr(bytes.size() - kSauceSize, 7) == std::string_view("SAUCE00")) {
    const std::string_view record = bytes.substr(bytes.size() - kSauceSize);
    facts.present = true;
    end = bytes.size() - kSauceSize;
    const std::size_t comments = static_cast<unsigned char>(record[104]);
    const std::size_t block = 5 + 64 * comments;
    if (comments > 0 && end >= block && bytes.substr(end - block, 5) == std::string_view("COMNT")) {
      end -= block;
    }
    if (record[94] == 1) {
      const unsigned width = little_endian16(record, 96);
      if (width > 0) facts.width = std::min(width, kMaxWidth);
    }
    facts.ice_colours = (static_cast<unsigned char>(record[105]) & 1) != 0;
  }
  facts.data_size =
      std::min(end, bytes.find('\x1a') == std::string_view::npos ? end : bytes.find('\x1a'));
  return facts;
}

AnsiScreen draw_ansi(std::string_view bytes, std::span<const MarkSpan> marks) {
  const SauceFacts sauce = read_sauce(bytes);
  Painter painter(sauce.width, sauce.ice_colours, marks);
  const std::string_view art = bytes.substr(0, sauce.data_size);
  std::array<unsigned, 16> params{};
  for (std::size_t i = 0; i < art.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(art[i]);
    if (byte == 27) {
      if (i + 1 >= art.size() || art[i + 1] != '[') continue;  // a lone ESC shows nothing
      std::size_t j = i + 2;
      std::size_t count = 0;
      bool digits = false;
      params.fill(0);
      while (j < art.size() && (art[j] == '?' || art[j] == '=' || art[j] == '>')) ++j;
      while (j < art.size()) {
        const unsigned char c = static_cast<unsigned char>(art[j]);
        if (c >= '0' && c <= '9') {
          if (count < params.size())
            params[count] = std::min(params[count] * 10 + (c - '0'), 9999u);
          digits = true;
        } else if (c == ';') {
          ++count;
          digits = true;
        } else {
          break;
        }
        ++j;
      }
      while (j < art.size() && static_cast<unsigned char>(art[j]) >= 0x20 &&
             static_cast<unsigned char>(art[j]) <= 0x2f) {
        ++j;
      }
      if (j >= art.size()) break;  // cut short: the rest is the sequence's
      const std::size_t given = std::min(count + 1, params.size());
      if (static_cast<unsigned char>(art[j]) >= 0x40 &&
          static_cast<unsigned char>(art[j]) <= 0x7e) {
        painter.sequence(std::span<const unsigned>(params.data(), given), digits, art[j]);
      }
      i = j;
    } else if (byte == '\r') {
      if (i + 1 < art.size() && art[i + 1] == '\n') {
        painter.line_feed();
        ++i;
      } else {
        painter.carriage_return();
      }
    } else if (byte == '\n') {
      painter.line_feed();
      if (i + 1 < art.size() && art[i + 1] == '\r') ++i;
    } else if (byte == '\t') {
      painter.tab();
    } else if (byte == '\b') {
      painter.back();
    } else {
      painter.put(byte, i);
    }
  }
  return painter.take();
}

}  // namespace quorvine::report
