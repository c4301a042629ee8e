#include "clean/ansi_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clean/ansi_rows.h"
#include "clean/sauce.h"
#include "support/ansi_model.h"
#include "support/ansi_render.h"

namespace quorvine::clean {
namespace {

using Rows = std::vector<std::string>;
using ansi_test::colour_rows;
using ansi_test::glyph_rows;
using ansi_test::model_grid;
using ansi_test::render_ansi;

// A SAUCE record of a character file, with `comments` comment lines before
// it and the byte 26 before those.
std::string sauce(std::uint32_t file_size, std::uint16_t width, std::uint16_t lines,
                  std::uint8_t data_type = 1, std::uint8_t file_type = 1, int comments = 0) {
  std::string tail = "\x1a";
  if (comments > 0) tail += "COMNT" + std::string(64 * comments, 'c');
  std::string record = "SAUCE00" + std::string(121, ' ');
  for (int i = 0; i < 4; ++i) record[90 + i] = static_cast<char>(file_size >> (8 * i));
  record[94] = static_cast<char>(data_type);
  record[95] = static_cast<char>(file_type);
  record[96] = static_cast<char>(width & 0xFF);
  record[97] = static_cast<char>(width >> 8);
  record[98] = static_cast<char>(lines & 0xFF);
  record[99] = static_cast<char>(lines >> 8);
  record[104] = static_cast<char>(comments);
  return tail + record;
}

std::string with_sauce(const std::string& data, std::uint16_t width, std::uint16_t lines,
                       int comments = 0) {
  return data + sauce(static_cast<std::uint32_t>(data.size()), width, lines, 1, 1, comments);
}

int screen_width(std::string_view file) {
  const SauceSplit split = split_sauce(file);
  return split.tinfo1 == 0 ? 80 : split.tinfo1;
}

// Each case: the file, the list, the bytes it becomes, and the screens the
// old and the new file draw, hand-drawn (glyphs, then colours: '.' default,
// a letter a foreground, a digit a background; see support/ansi_render.h).
TEST(AnsiRows, CutRowsAndTheScreenLessThem) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> list;
    std::string want;
    Rows glyphs_before, colours_before, glyphs_after, colours_after;
  } cases[] = {
      {"a row goes with its line end; the colours around it stay",
       "\x1b[1;31mHELLO\x1b[0m\r\nAD LINE\r\nBYE\r\n",
       {"AD LINE"},
       "\x1b[1;31mHELLO\x1b[0m\r\nBYE\r\n",
       {"HELLO", "AD LINE", "BYE"},
       {"RRRRR", ".......", "..."},
       {"HELLO", "BYE"},
       {"RRRRR", "..."}},
      {"the colours in force at the cut row's end are set again",
       "\x1b[32mTOP\r\nAD\x1b[44m\r\nLOW\r\n",
       {"AD"},
       "\x1b[32mTOP\r\n\x1b[0;32;44mLOW\r\n",
       {"TOP", "AD", "LOW"},
       {"ggg", "gg", "444"},
       {"TOP", "LOW"},
       {"ggg", "444"}},
      {"two cut rows in a row restore once",
       "A\r\n\x1b[31mAD\r\n\x1b[5;47mAD\r\nB",
       {"AD"},
       "A\r\n\x1b[0;5;31;47mB",
       {"A", "AD", "AD", "B"},
       {".", "rr", "77", "7"},
       {"A", "B"},
       {".", "7"}},
      {"the SAUCE width wraps at once; FileSize and the line count follow",
       with_sauce("ABCDEFGHIJBBS 555-12xyz\r\n", 10, 3, 1),
       {"BBS 555-12"},
       "ABCDEFGHIJxyz\r\n" + sauce(15, 10, 2, 1, 1, 1),
       {"ABCDEFGHIJ", "BBS 555-12", "xyz"},
       {"..........", "..........", "..."},
       {"ABCDEFGHIJ", "xyz"},
       {"..........", "..."}},
      {"a line end right after a full row ends an empty row",
       with_sauce("ABCDEFGHIJ\r\nAD\r\nX", 10, 1),
       {"AD"},
       "ABCDEFGHIJ\r\nX" + sauce(13, 10, 1),
       {"ABCDEFGHIJ", "", "AD", "X"},
       {"..........", "", "..", "."},
       {"ABCDEFGHIJ", "", "X"},
       {"..........", "", "."}},
      {"cursor-forward runs are spaces of the row's text",
       "\x1b[44m \x1b[0m\x1b[4CSYSOP\x1b[3CBBS\n\x1b[33mART\x1b[0m\x1b[K\n",
       {"SYSOP   BBS"},
       "\x1b[33mART\x1b[0m\x1b[K\n",
       {"     SYSOP   BBS", "ART"},
       {"4...............", "yyy"},
       {"ART"},
       {"yyy"}},
      {"cursor-forward stops at the last column",
       with_sauce("\x1b[20CX0123456789\r\nAD", 10, 3),
       {"AD"},
       "\x1b[20CX0123456789\r\n" + sauce(18, 10, 2),
       {"         X", "0123456789", "", "AD"},
       {"..........", "..........", "", ".."},
       {"         X", "0123456789"},
       {"..........", ".........."}},
      {"the opening sequences of real files go with the first row",
       "\x1b[?7h\x1b[255D\x1b[2J\x1b[H\x1b[0mUPLOADED AT X BBS\r\n\x1b[36mDEMO\r\n",
       {"UPLOADED AT X BBS"},
       "\x1b[36mDEMO\r\n",
       {"UPLOADED AT X BBS", "DEMO"},
       {".................", "cccc"},
       {"DEMO"},
       {"cccc"}},
      {"nothing listed: nothing changes",
       "\x1b[31mRED\r\n\tTAB\r\n",
       {"BLUE"},
       "\x1b[31mRED\r\n\tTAB\r\n",
       {"RED", "        TAB"},
       {"rrr", "........rrr"},
       {"RED", "        TAB"},
       {"rrr", "........rrr"}},
  };
  for (const Case& c : cases) {
    const AnsiCut got = cut_ansi_rows(c.bytes, c.list);
    EXPECT_EQ(got.refusal, "") << c.what;
    EXPECT_EQ(got.bytes, c.want) << c.what;
    EXPECT_EQ(got.cut(), c.bytes != c.want) << c.what;
    const int width = screen_width(c.bytes);
    const ansi_test::Grid before = render_ansi(split_sauce(c.bytes).data, width);
    const ansi_test::Grid after = render_ansi(split_sauce(got.bytes).data, width);
    EXPECT_EQ(glyph_rows(before), c.glyphs_before) << c.what;
    EXPECT_EQ(colour_rows(before), c.colours_before) << c.what;
    EXPECT_EQ(glyph_rows(after), c.glyphs_after) << c.what;
    EXPECT_EQ(colour_rows(after), c.colours_after) << c.what;
  }
}

// The cells of the row model, which a report draws, are the screen the
// tests' terminal draws, for every case above and each real file.
TEST(AnsiRows, TheRowCellsAreTheScreen) {
  const std::string files[] = {
      "\x1b[1;31mHELLO\x1b[0m\r\nAD LINE\r\nBYE\r\n",
      "\x1b[?7h\x1b[255D\x1b[2J\x1b[H\x1b[38;5;200;48;2;1;2;3mX\x1b[44m\x1b[K\r\n\tT\x1b[3CU\n",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP\r"
      "\n",
      "\x1b[5;7m \x1b[99C!\n\x01\x7f\xdb\x00",
  };
  for (const std::string& file : files) {
    EXPECT_EQ(model_grid(file, 80), render_ansi(file, 80)) << file;
  }
  const std::filesystem::path arc =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "arc";
  for (const char* name : {"file_id.ans", "mg_advent_2024_FILE_ID.ANS"}) {
    std::ifstream in(arc / name, std::ios::binary);
    if (!in) continue;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const SauceSplit split = split_sauce(bytes);
    const int width = split.tinfo1 == 0 ? 80 : split.tinfo1;
    EXPECT_EQ(model_grid(split.data, width), render_ansi(split.data, width)) << name;
  }
}

TEST(AnsiRows, LeftAsItIsWithTheReason) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string_view reason;
  } cases[] = {
      {"an ad beside other text", "LOGO\r\nfrom AD\r\n", kAdSharesARow},
      {"an ad beside a TAB's spaces and text", "x\tAD\r\n", kAdSharesARow},
      {"a lone CR", "AD\rX\r\n", kMovesTheCursor},
      {"a BS", "AD\bX\r\n", kMovesTheCursor},
      {"cursor up", "A\r\nAD\x1b[1A\r\n", kMovesTheCursor},
      {"cursor back after text", "AD\x1b[2D\r\n", kMovesTheCursor},
      {"a position after a row", "A\r\n\x1b[1;1HAD", kMovesTheCursor},
      {"saved and restored cursor", "\x1b[sAD\x1b[u", kMovesTheCursor},
      {"an escape that is no sequence",
       "\x1b"
       "AD",
       kMovesTheCursor},
      {"a sequence cut off at the end", "AD\x1b[1;3", kMovesTheCursor},
      {"a SAUCE of a binary file", "AD\r\n" + sauce(4, 80, 1, 5, 0), kNotAnsiSauce},
      {"a SAUCE of a character file of another kind", "AD\r\n" + sauce(4, 80, 1, 1, 2),
       kNotAnsiSauce},
      {"a screen too wide to read", "AD\r\n" + sauce(4, 2000, 1), kTooWide},
      // Without the ad's row, the text's last 128 bytes would begin with
      // "SAUCE00": every reader would take them for a SAUCE record.
      {"a text that would end like a SAUCE record",
       "SAUCE00\r\nAD\r\n" + std::string(70, 'y') + "\r\n" + std::string(45, 'z') + "\r\n",
       kEndsLikeSauce},
  };
  for (const Case& c : cases) {
    const AnsiCut got = cut_ansi_rows(c.bytes, {"AD"});
    EXPECT_EQ(got.refusal, c.reason) << c.what;
    EXPECT_EQ(got.bytes, c.bytes) << c.what;
    EXPECT_FALSE(got.cut()) << c.what;
  }
}

TEST(AnsiRows, SgrSequenceSetsTheStateFromAnyOther) {
  const SgrState states[] = {
      SgrState(),
      apply_sgr(SgrState(), "1;5;31;44"),
      apply_sgr(SgrState(), "38;5;200;48;2;1;2;3;7"),
      apply_sgr(SgrState(), "97;104;4"),
  };
  for (const SgrState& from : states) {
    for (const SgrState& to : states) {
      const std::string sequence = sgr_sequence(to);
      ASSERT_EQ(sequence.substr(0, 2), "\x1b[");
      EXPECT_EQ(apply_sgr(from, sequence.substr(2, sequence.size() - 3)), to) << sequence;
    }
  }
  EXPECT_EQ(sgr_sequence(apply_sgr(SgrState(), "1;31;44")), "\x1b[0;1;31;44m");
  EXPECT_EQ(apply_sgr(apply_sgr(SgrState(), "1;2;31"), "22;39"), SgrState());
}

TEST(Sauce, SplitsDataFromCommentsAndRecord) {
  // No byte 26: the data ends where the comments begin.
  std::string file = with_sauce("ART", 80, 1, 2);
  file.erase(3, 1);
  SauceSplit split = split_sauce(file);
  EXPECT_EQ(split.data, "ART");
  EXPECT_EQ(split.tail.substr(0, 5), "COMNT");
  // A byte 26 in the record itself (its FileSize) is not the data's end.
  const std::string early_end =
      "A\x1a"
      "B" +
      sauce(26, 80, 1);
  split = split_sauce(early_end);
  EXPECT_EQ(split.data, "A");
  const std::string no_end_mark = "AB" + sauce(26, 80, 1).substr(1);
  split = split_sauce(no_end_mark);
  EXPECT_EQ(split.data, "AB");
  EXPECT_EQ(split.tinfo1, 80);
  // Without a record: the bytes before the first byte 26.
  const std::string no_record = "AB\x1aSAUCE00";
  split = split_sauce(no_record);
  EXPECT_FALSE(split.has_sauce);
  EXPECT_EQ(split.data, "AB");
  // The line count never drops below 1, nor moves off 0.
  const std::string two_lines = with_sauce("A\r\nB", 80, 2);
  EXPECT_EQ(sauce_tail_updated(split_sauce(two_lines), 1, 5), sauce(1, 80, 1));
  const std::string no_count = with_sauce("A\r\nB", 80, 0);
  EXPECT_EQ(sauce_tail_updated(split_sauce(no_count), 1, 5), sauce(1, 80, 0));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus's real FILE_ID.ANS files: one is drawn row after row, one with
// cursor moves. Each row of the first listed in turn goes, and the screen
// stays the same less that row; the second is refused.
TEST(AnsiRows, CorpusFilesCutOrRefused) {
  const std::filesystem::path arc =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "arc";
  if (!std::filesystem::is_directory(arc)) GTEST_SKIP() << "SKIPPED: no corpus at " << arc;
  int rows_tried = 0;
  for (const char* name : {"file_id.ans", "mg_advent_2024_FILE_ID.ANS"}) {
    if (!std::filesystem::is_regular_file(arc / name)) continue;
    const std::string bytes = read_file(arc / name);
    const SauceSplit split = split_sauce(bytes);
    const AnsiRows screen = read_ansi_rows(split.data, split.tinfo1);
    if (!screen.refusal.empty()) {
      EXPECT_EQ(screen.refusal, kMovesTheCursor) << name;
      EXPECT_EQ(cut_ansi_rows(bytes, {"a"}).refusal, kMovesTheCursor) << name;
      continue;
    }
    const int width = split.tinfo1 == 0 ? 80 : split.tinfo1;
    const ansi_test::Grid before = render_ansi(split.data, width);
    for (std::size_t r = 0; r < screen.rows.size(); ++r) {
      const std::string text = screen.rows[r].text.substr(0, 80);
      if (screen.rows[r].blank || text.find_first_not_of(' ') == std::string::npos) continue;
      const AnsiCut got = cut_ansi_rows(bytes, {text});
      if (got.refusal == kAdSharesARow) continue;  // the text occurs in another row too
      ASSERT_EQ(got.refusal, "") << name << " row " << r;
      ansi_test::Grid want = before;
      for (auto it = got.rows_cut.rbegin(); it != got.rows_cut.rend(); ++it) {
        if (*it < want.size()) want.erase(want.begin() + static_cast<long>(*it));
      }
      while (!want.empty() && want.back().empty()) want.pop_back();
      EXPECT_EQ(render_ansi(split_sauce(got.bytes).data, width), want) << name << " row " << r;
      ++rows_tried;
    }
  }
  EXPECT_GT(rows_tried, 3);
}

}  // namespace
}  // namespace quorvine::clean
