// The FILE_ID.ANS row cutter against the tests' terminal: whenever it cuts,
// the new file must draw the old screen, cell for cell with its colours, less
// the rows it names; whenever it does not, the bytes must stay; the rows of
// a readable file must cover its data in order and their cells must be the
// screen the terminal draws. The input holds a small list
// (up to the first byte 0xFF, split at LF), one byte that picks the screen
// width (0: none given, else 1 to 255 columns), then the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clean/ansi_description.h"
#include "clean/ansi_rows.h"
#include "clean/sauce.h"
#include "list_input.h"
#include "support/ansi_model.h"
#include "support/ansi_render.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string sauce_for(std::size_t size, unsigned width) {
  std::string record = "\x1aSAUCE00" + std::string(121, ' ');
  for (int i = 0; i < 4; ++i) record[1 + 90 + i] = static_cast<char>(size >> (8 * i));
  record[1 + 94] = 1;
  record[1 + 95] = 1;
  record[1 + 96] = static_cast<char>(width);
  record[1 + 97] = 0;
  record[1 + 104] = 0;
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvine;
  const fuzz::ListInput input =
      fuzz::split_list_input(std::string_view(reinterpret_cast<const char*>(data), size), 8);
  if (!input.has_list || input.text.empty()) return 0;
  const unsigned width = static_cast<unsigned char>(input.text[0]);
  std::string file(input.text.substr(1));
  if (file.size() > 4096) return 0;
  if (width != 0) file += sauce_for(file.size(), width);
  const std::vector<std::string>& list_lines = input.list_lines;
  const clean::AnsiCut got = clean::cut_ansi_rows(file, list_lines);
  const clean::SauceSplit old_split = clean::split_sauce(file);
  const clean::AnsiRows rows = clean::read_ansi_rows(old_split.data, old_split.tinfo1);
  // The width the file's own SAUCE gives (the one added, or one the input
  // holds at its end), else 80.
  const std::size_t screen_width = old_split.tinfo1 == 0 ? 80 : old_split.tinfo1;
  if (rows.refusal.empty()) {
    std::size_t at = 0;
    for (const clean::AnsiRow& row : rows.rows) {
      if (row.begin != at || row.end <= row.begin) fail("rows do not cover the data in order");
      at = row.end;
    }
    if (at != old_split.data.size()) fail("rows do not reach the data's end");
    // The cells the rows show are what the terminal draws.
    if (ansi_test::model_grid(old_split.data, screen_width) !=
        ansi_test::render_ansi(old_split.data, static_cast<int>(screen_width))) {
      fail("the row model's cells are not the screen the terminal draws");
    }
  }
  if (!got.cut()) {
    if (got.bytes != file) fail("nothing cut, yet the bytes changed");
    return 0;
  }
  if (!got.refusal.empty()) fail("refused, yet cut");
  const int screen = static_cast<int>(screen_width);
  ansi_test::Grid want = ansi_test::render_ansi(old_split.data, screen);
  for (auto it = got.rows_cut.rbegin(); it != got.rows_cut.rend(); ++it) {
    if (*it < want.size()) want.erase(want.begin() + static_cast<long>(*it));
  }
  while (!want.empty() && want.back().empty()) want.pop_back();
  const clean::SauceSplit new_split = clean::split_sauce(got.bytes);
  if (ansi_test::render_ansi(new_split.data, screen) != want) {
    fail("the new file does not draw the old screen less the cut rows");
  }
  if (new_split.tail.size() != old_split.tail.size()) fail("the tail changed length");
  if (width != 0) {
    const std::string_view record = new_split.tail.substr(new_split.tail.size() - 128);
    std::uint32_t file_size = 0;
    for (int i = 3; i >= 0; --i) {
      file_size = file_size << 8 | static_cast<unsigned char>(record[90 + i]);
    }
    if (file_size != new_split.data.size()) fail("FileSize is not the new data's length");
  }
  return 0;
}
