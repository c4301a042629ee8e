#include "clean/ansi_rows.h"

#include <algorithm>
#include <charconv>

namespace quorvine::clean {
namespace {

constexpr char kEsc = '\x1b';

// The numbers of an SGR or CSI parameter list: empty fields are 0, a field
// too large for a number saturates.
std::vector<std::uint32_t> numbers(std::string_view params) {
  std::vector<std::uint32_t> values;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    std::uint32_t value = 0;
    for (std::size_t i = at; i < end; ++i) {
      value =
          std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(params[i] - '0'), 100000);
    }
    values.push_back(value);
    if (end == params.size()) break;
    at = end + 1;
  }
  return values;
}

bool all_digits(std::string_view params, bool semicolons) {
  return std::all_of(params.begin(), params.end(),
                     [&](char c) { return (c >= '0' && c <= '9') || (semicolons && c == ';'); });
}

// Reads the colour of an extended parameter (38 or 48) at values[i]; moves
// i past what it used.
bool extended_colour(const std::vector<std::uint32_t>& values, std::size_t& i, SgrColour& colour) {
  if (i + 2 < values.size() && values[i + 1] == 5) {
    colour = {SgrColour::Kind::kIndex, std::min<std::uint32_t>(values[i + 2], 255)};
    i += 2;
    return true;
  }
  if (i + 4 < values.size() && values[i + 1] == 2) {
    auto part = [&](std::size_t k) { return std::min<std::uint32_t>(values[k], 255); };
    colour = {SgrColour::Kind::kRgb, part(i + 2) << 16 | part(i + 3) << 8 | part(i + 4)};
    i += 4;
    return true;
  }
  i = values.size();  // a malformed extended colour ends the list
  return false;
}

void append_number(std::string& out, std::uint32_t value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.push_back(';');
  out.append(digits, end);
}

void append_colour(std::string& out, const SgrColour& colour, std::uint32_t base) {
  switch (colour.kind) {
    case SgrColour::Kind::kDefault:
      return;
    case SgrColour::Kind::kIndex:
      if (colour.value < 8) {
        append_number(out, base + colour.value);
      } else if (colour.value < 16) {
        append_number(out, base + 60 + colour.value - 8);
      } else {
        append_number(out, base + 8);
        append_number(out, 5);
        append_number(out, colour.value);
      }
      return;
    case SgrColour::Kind::kRgb:
      append_number(out, base + 8);
      append_number(out, 2);
      append_number(out, colour.value >> 16);
      append_number(out, (colour.value >> 8) & 0xFF);
      append_number(out, colour.value & 0xFF);
      return;
  }
}

// A cell of the given glyph in `state` shows as a blank.
bool blank_cell(char glyph, const SgrState& state) {
  constexpr std::uint16_t kVisibleOnSpace =
      SgrState::kReverse | SgrState::kUnderline | SgrState::kStrike;
  return glyph == ' ' && state.background.kind == SgrColour::Kind::kDefault &&
         (state.flags & kVisibleOnSpace) == 0;
}

}  // namespace

SgrState apply_sgr(SgrState state, std::string_view params) {
  const std::vector<std::uint32_t> values = numbers(params);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint32_t v = values[i];
    if (v == 0) {
      state = SgrState();
    } else if (v >= 1 && v <= 9) {
      state.flags |= static_cast<std::uint16_t>(1u << v);
    } else if (v == 21 || v == 22) {
      state.flags &= static_cast<std::uint16_t>(~(SgrState::kBold | SgrState::kFaint));
    } else if (v == 23) {
      state.flags &= static_cast<std::uint16_t>(~SgrState::kItalic);
    } else if (v == 24) {
      state.flags &= static_cast<std::uint16_t>(~SgrState::kUnderline);
    } else if (v == 25) {
      state.flags &= static_cast<std::uint16_t>(~(SgrState::kBlink | SgrState::kRapidBlink));
    } else if (v == 27) {
      state.flags &= static_cast<std::uint16_t>(~SgrState::kReverse);
    } else if (v == 28) {
      state.flags &= static_cast<std::uint16_t>(~SgrState::kConceal);
    } else if (v == 29) {
      state.flags &= static_cast<std::uint16_t>(~SgrState::kStrike);
    } else if (v >= 30 && v <= 37) {
      state.foreground = {SgrColour::Kind::kIndex, v - 30};
    } else if (v == 38) {
      extended_colour(values, i, state.foreground);
    } else if (v == 39) {
      state.foreground = SgrColour();
    } else if (v >= 40 && v <= 47) {
      state.background = {SgrColour::Kind::kIndex, v - 40};
    } else if (v == 48) {
      extended_colour(values, i, state.background);
    } else if (v == 49) {
      state.background = SgrColour();
    } else if (v >= 90 && v <= 97) {
      state.foreground = {SgrColour::Kind::kIndex, v - 90 + 8};
    } else if (v >= 100 && v <= 107) {
      state.background = {SgrColour::Kind::kIndex, v - 100 + 8};
    }
  }
  return state;
}

std::string sgr_sequence(const SgrState& state) {
  std::string out = "\x1b[0";
  for (std::uint32_t v = 1; v <= 9; ++v) {
    if (state.flags & (1u << v)) append_number(out, v);
  }
  append_colour(out, state.foreground, 30);
  append_colour(out, state.background, 40);
  out.push_back('m');
  return out;
}

AnsiRows read_ansi_rows(std::string_view data, std::size_t width) {
  AnsiRows result;
  if (width == 0) width = kDefaultAnsiWidth;
  if (width > kMaxAnsiWidth) {
    result.refusal = kTooWide;
    return result;
  }
  SgrState sgr;
  AnsiRow row;
  std::size_t column = 0;
  bool at_home = true;  // nothing drawn, no row ended
  auto end_row = [&](std::size_t end, bool line_end) {
    row.end = end;
    row.at_end = sgr;
    row.line_end = line_end;
    result.rows.push_back(std::move(row));
    row = AnsiRow();
    row.begin = end;
    row.at_start = sgr;
    column = 0;
    at_home = false;
  };
  auto pass_cells = [&](std::size_t to) {
    if (to <= column) return;
    row.text.append(to - column, ' ');
    column = to;
    at_home = false;
  };
  auto refuse = [&](std::string_view why) {
    result.refusal = why;
    return result;
  };
  for (std::size_t i = 0; i < data.size();) {
    const char byte = data[i];
    if (byte == '\r' || byte == '\n') {
      const char pair = byte == '\r' ? '\n' : '\r';
      const bool paired = i + 1 < data.size() && data[i + 1] == pair;
      if (byte == '\r' && !paired) return refuse(kMovesTheCursor);
      i += paired ? 2 : 1;
      end_row(i, true);
      continue;
    }
    if (byte == '\b') return refuse(kMovesTheCursor);
    if (byte == '\t') {
      pass_cells(std::min((column / 8 + 1) * 8, width - 1));
      ++i;
      continue;
    }
    if (byte != kEsc) {
      row.text.push_back(byte);
      if (!blank_cell(byte, sgr)) row.blank = false;
      ++column;
      at_home = false;
      ++i;
      if (column == width) end_row(i, false);
      continue;
    }
    // A control sequence: ESC [ parameters (0x30-0x3F) intermediates
    // (0x20-0x2F) final (0x40-0x7E).
    if (i + 1 >= data.size() || data[i + 1] != '[') return refuse(kMovesTheCursor);
    std::size_t at = i + 2;
    while (at < data.size() && data[at] >= 0x30 && data[at] <= 0x3F) ++at;
    const std::string_view params = data.substr(i + 2, at - (i + 2));
    while (at < data.size() && data[at] >= 0x20 && data[at] <= 0x2F) ++at;
    if (at >= data.size() || data[at] < 0x40 || data[at] > 0x7E) return refuse(kMovesTheCursor);
    const char final_byte = data[at];
    const bool plain = at == i + 2 + params.size() && all_digits(params, true);
    i = at + 1;
    if (plain && final_byte == 'm') {
      sgr = apply_sgr(sgr, params);
    } else if (plain && final_byte == 'C') {
      std::uint32_t count = numbers(params).front();
      if (count == 0) count = 1;
      pass_cells(std::min<std::size_t>(column + count, width - 1));
    } else if (plain && final_byte == 'K' && (params.empty() || params == "0")) {
      if (column < width && !blank_cell(' ', sgr)) row.blank = false;
    } else if (at_home && ((plain && final_byte == 'J' && params == "2") ||
                           (plain && final_byte == 'H' && (params.empty() || params == "1;1")) ||
                           (plain && final_byte == 'D' && all_digits(params, false)) ||
                           (final_byte == 'h' && params == "?7") ||
                           ((final_byte == 'h' || final_byte == 'l') && params == "?33"))) {
      // Changes nothing on a fresh screen.
    } else {
      return refuse(kMovesTheCursor);
    }
  }
  if (row.begin < data.size()) {
    row.end = data.size();
    row.at_end = sgr;
    result.rows.push_back(std::move(row));
  }
  return result;
}

std::vector<AnsiCell> ansi_row_cells(std::string_view data, const AnsiRow& row, std::size_t width) {
  if (width == 0) width = kDefaultAnsiWidth;
  width = std::min(width, kMaxAnsiWidth);
  std::vector<AnsiCell> cells(width);
  SgrState sgr = row.at_start;
  std::size_t column = 0;
  const std::string_view bytes = data.substr(row.begin, row.end - row.begin);
  for (std::size_t i = 0; i < bytes.size() && column < width;) {
    const char byte = bytes[i];
    if (byte == '\r' || byte == '\n') break;  // the row's line end
    if (byte == '\t') {
      column = std::min((column / 8 + 1) * 8, width - 1);
      ++i;
      continue;
    }
    if (byte != kEsc) {
      cells[column++] = AnsiCell{byte, sgr};
      ++i;
      continue;
    }
    // A sequence the reading of rows allowed: ESC [ parameters final.
    std::size_t at = i + 2;
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
    if (at >= bytes.size()) break;
    const std::string_view params = bytes.substr(i + 2, at - (i + 2));
    const char final_byte = bytes[at];
    i = at + 1;
    if (!all_digits(params, true)) continue;  // the private modes change nothing
    if (final_byte == 'm') {
      sgr = apply_sgr(sgr, params);
    } else if (final_byte == 'C') {
      const std::uint32_t count = std::max<std::uint32_t>(numbers(params).front(), 1);
      column = std::min<std::size_t>(column + count, width - 1);
    } else if (final_byte == 'K') {
      for (std::size_t c = column; c < width; ++c) cells[c] = AnsiCell{' ', sgr};
    }
  }
  return cells;
}

}  // namespace quorvine::clean
