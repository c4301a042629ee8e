#include "support/ansi_render.h"

#include <algorithm>

namespace quorvine::ansi_test {
namespace {

struct Terminal {
  explicit Terminal(int width) : width(width) {}

  int width;
  int row = 0;
  int col = 0;
  int saved_row = 0;
  int saved_col = 0;
  Cell pen;
  Grid grid;

  Cell& at(int r, int c) {
    if (static_cast<int>(grid.size()) <= r) grid.resize(r + 1);
    std::vector<Cell>& line = grid[r];
    if (static_cast<int>(line.size()) <= c) line.resize(c + 1);
    return line[c];
  }

  void put(char glyph) {
    Cell cell = pen;
    cell.glyph = glyph;
    at(row, col) = cell;
    if (++col == width) {
      col = 0;
      ++row;
    }
  }

  void sgr(const std::vector<int>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      auto extended = [&](std::int32_t& colour) {
        if (i + 2 < values.size() && values[i + 1] == 5) {
          colour = std::min(values[i + 2], 255);
          i += 2;
        } else if (i + 4 < values.size() && values[i + 1] == 2) {
          colour = 0x1000000 | std::min(values[i + 2], 255) << 16 |
                   std::min(values[i + 3], 255) << 8 | std::min(values[i + 4], 255);
          i += 4;
        } else {
          i = values.size();
        }
      };
      if (v == 0) {
        pen = Cell();
      } else if (v <= 9) {
        pen.flags |= 1 << v;
      } else if (v == 21 || v == 22) {
        pen.flags &= ~((1 << 1) | (1 << 2));
      } else if (v >= 23 && v <= 29 && v != 26) {
        pen.flags &= ~(1 << (v - 20));
        if (v == 25) pen.flags &= ~(1 << 6);
      } else if (v >= 30 && v <= 37) {
        pen.fg = v - 30;
      } else if (v == 38) {
        extended(pen.fg);
      } else if (v == 39) {
        pen.fg = -1;
      } else if (v >= 40 && v <= 47) {
        pen.bg = v - 40;
      } else if (v == 48) {
        extended(pen.bg);
      } else if (v == 49) {
        pen.bg = -1;
      } else if (v >= 90 && v <= 97) {
        pen.fg = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        pen.bg = v - 100 + 8;
      }
    }
  }
};

std::vector<int> parse_numbers(std::string_view params) {
  std::vector<int> values(1, 0);
  for (char c : params) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = std::min(values.back() * 10 + (c - '0'), 100000);
    }
  }
  return values;
}

}  // namespace

Grid render_ansi(std::string_view data, int width) {
  Terminal t(width);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char byte = data[i];
    if (byte == '\r') {
      t.col = 0;
      if (i + 1 < data.size() && data[i + 1] == '\n') {
        ++t.row;
        ++i;
      }
    } else if (byte == '\n') {
      ++t.row;
      t.col = 0;
      if (i + 1 < data.size() && data[i + 1] == '\r') ++i;
    } else if (byte == '\b') {
      t.col = std::max(0, t.col - 1);
    } else if (byte == '\t') {
      t.col = std::min((t.col / 8 + 1) * 8, width - 1);
    } else if (byte == '\x1b' && i + 1 < data.size() && data[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < data.size() && !(data[end] >= 0x40 && data[end] <= 0x7E)) ++end;
      if (end >= data.size()) break;
      const std::string_view params = data.substr(i + 2, end - i - 2);
      const std::vector<int> n = parse_numbers(params);
      const int count = std::max(n[0], 1);
      const bool private_mode = !params.empty() && params[0] == '?';
      switch (private_mode ? '\0' : data[end]) {
        case 'm':
          t.sgr(n);
          break;
        case 'A':
          t.row = std::max(0, t.row - count);
          break;
        case 'B':
          t.row += count;
          break;
        case 'C':
          t.col = std::min(t.col + count, width - 1);
          break;
        case 'D':
          t.col = std::max(0, t.col - count);
          break;
        case 'H':
        case 'f':
          t.row = std::max(n[0], 1) - 1;
          t.col = std::min(std::max(n.size() > 1 ? n[1] : 1, 1) - 1, width - 1);
          break;
        case 's':
          t.saved_row = t.row;
          t.saved_col = t.col;
          break;
        case 'u':
          t.row = t.saved_row;
          t.col = t.saved_col;
          break;
        case 'J':
          if (n[0] == 2) {
            t.grid.clear();
            t.row = t.col = 0;
          }
          break;
        case 'K':
          if (n[0] == 0) {
            for (int c = t.col; c < width; ++c) {
              Cell blank = t.pen;
              blank.glyph = ' ';
              t.at(t.row, c) = blank;
            }
          }
          break;
        default:
          break;
      }
      i = end;
    } else {
      t.put(byte);
    }
  }
  for (std::vector<Cell>& line : t.grid) {
    while (!line.empty() && line.back() == Cell()) line.pop_back();
  }
  while (!t.grid.empty() && t.grid.back().empty()) t.grid.pop_back();
  return t.grid;
}

std::vector<std::string> glyph_rows(const Grid& grid) {
  std::vector<std::string> rows;
  for (const std::vector<Cell>& line : grid) {
    std::string row;
    for (const Cell& cell : line) row.push_back(cell.glyph);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> colour_rows(const Grid& grid) {
  static constexpr char kLetters[] = "krgybmcw";
  std::vector<std::string> rows;
  for (const std::vector<Cell>& line : grid) {
    std::string row;
    for (const Cell& cell : line) {
      const bool bright = (cell.flags & (1 << 1)) != 0 || (cell.fg >= 8 && cell.fg < 16);
      if (cell.bg >= 0 && cell.bg < 8) {
        row.push_back(static_cast<char>('0' + cell.bg));
      } else if (cell.fg < 0 && !bright) {
        row.push_back('.');
      } else {
        const char letter = cell.fg < 0 ? 'w' : kLetters[cell.fg % 8];
        row.push_back(bright ? static_cast<char>(letter - 'a' + 'A') : letter);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quorvine::ansi_test
