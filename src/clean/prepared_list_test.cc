#include "clean/prepared_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clean/ad_list.h"

namespace quorvine::clean {
namespace {

std::vector<std::size_t> marked(const LineMarks& marks) {
  std::vector<std::size_t> lines;
  for (std::size_t line = marks.next(0); line != LineMarks::npos; line = marks.next(line + 1)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(LineMarks, VisitsInOrderAcrossWords) {
  LineMarks marks(200);
  for (std::size_t line : {199u, 0u, 64u, 63u, 128u}) marks.mark(line);
  EXPECT_EQ(marked(marks), (std::vector<std::size_t>{0, 63, 64, 128, 199}));
  EXPECT_EQ(marks.next(65), 128u);
  EXPECT_EQ(marks.next(200), LineMarks::npos);
  marks.clear();
  EXPECT_EQ(marks.next(0), LineMarks::npos);
}

TEST(PreparedList, KeepsTheLinesAndWhatTheyStandFor) {
  const std::string long_line(100, 'x');
  const PreparedList list(std::vector<std::string>{"Call now", "", long_line});
  EXPECT_EQ(list.ad_lines(), (std::vector<std::string_view>{"Call now", kEmptyLineStandIn,
                                                            ad_line_view(long_line)}));
}

// Lines of one family share most of their bytes; each still gets an anchor
// of its own, so a text holding one of them makes only that one (and the
// lines too short for an anchor) worth a search.
TEST(PreparedList, MarksOnlyTheLinesThatCanOccur) {
  std::vector<std::string> lines = {"BBS", ""};
  for (int board = 1; board <= 300; ++board) {
    lines.push_back(" * Downloaded from The Board " + std::to_string(board) + " - 555-" +
                    std::to_string(1000 + board) + " *");
  }
  const PreparedList list(lines);
  LineMarks marks(list.size());
  list.mark_candidates("A fine game for two players.", marks);
  EXPECT_EQ(marked(marks), (std::vector<std::size_t>{0}));

  marks.clear();
  list.mark_candidates("Great game! " + lines[119] + " Have fun", marks);
  EXPECT_EQ(marked(marks), (std::vector<std::size_t>{0, 119}));

  // The stand-in of the empty line is found like any other line.
  marks.clear();
  list.mark_candidates(std::string("x") + std::string(kEmptyLineStandIn), marks);
  EXPECT_EQ(marked(marks), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace quorvine::clean
