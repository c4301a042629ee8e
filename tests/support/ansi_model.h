// The screen the row cutter's own model says a FILE_ID.ANS shows, in the
// tests' terminal's terms (ansi_render.h), for holding the two to each
// other. Header only, on the clean layer.
#ifndef QUORVINE_SUPPORT_ANSI_MODEL_H_
#define QUORVINE_SUPPORT_ANSI_MODEL_H_

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/ansi_rows.h"
#include "support/ansi_render.h"

namespace quorvine::ansi_test {

// Each row's cells on a screen `width` columns wide, trailing default cells
// and empty rows dropped as the terminal drops them.
inline Grid model_grid(std::string_view data, std::size_t width) {
  Grid grid;
  for (const clean::AnsiRow& row : clean::read_ansi_rows(data, width).rows) {
    std::vector<Cell> line;
    for (const clean::AnsiCell& cell : clean::ansi_row_cells(data, row, width)) {
      line.push_back(
          {cell.glyph,
           colour_of(static_cast<int>(cell.sgr.foreground.kind), cell.sgr.foreground.value),
           colour_of(static_cast<int>(cell.sgr.background.kind), cell.sgr.background.value),
           cell.sgr.flags});
    }
    while (!line.empty() && line.back() == Cell()) line.pop_back();
    grid.push_back(std::move(line));
  }
  while (!grid.empty() && grid.back().empty()) grid.pop_back();
  return grid;
}

}  // namespace quorvine::ansi_test

#endif  // QUORVINE_SUPPORT_ANSI_MODEL_H_
