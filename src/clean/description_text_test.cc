#include "clean/description_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvine::clean {
namespace {

using std::string_literals::operator""s;

TEST(RemoveLineBreaks, LineBreaksBecomeSpacesAndNulsGo) {
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"", ""},
      {"A\r\nB", "A B"},
      {"A\r\n\r\nB", "A  B"},
      {"A\nB\nC\n", "A B C "},  // LF-only line ends
      {"A\n\rB", "A B"},        // LF CR is one line break
      {"A\n\r\nB", "A  B"},     // LF CR, then a lone LF
      {"A\r\n\rB", "A \rB"},    // CR LF first, then a lone CR
      {"A\n\n\rB", "A  B"},     // a lone LF, then LF CR
      {"A\r\r\nB", "A\r B"},    // only the second CR pairs
      {"A\rB\nC", "A\rB C"},    // a lone CR stays, a lone LF does not
      {"A\0B"s, "AB"},
      {"\0\0\0"s, ""},
      {"A\r\0\nB"s, "A\r B"},  // a NUL between: two line ends
      {"A\n\0\rB"s, "A \rB"},
      {"line\r\n", "line "},   // a final line break leaves a space
      {"end\x1a", "end\x1a"},  // byte 26 is data
      {"\t\xff\x01 ", "\t\xff\x01 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_line_breaks(c.bytes), c.want) << testing::PrintToString(c.bytes);
    std::vector<ByteSpan> origins;
    EXPECT_EQ(remove_line_breaks(c.bytes, origins), c.want) << testing::PrintToString(c.bytes);
    EXPECT_EQ(origins.size(), c.want.size());
  }
}

TEST(RemoveLineBreaks, EachByteKnowsTheFileBytesItStandsFor) {
  std::vector<ByteSpan> origins;
  EXPECT_EQ(remove_line_breaks("A\r\n\0B\n\rC\rD"s, origins), "A B C\rD");
  const std::vector<ByteSpan> want = {{0, 1}, {1, 3}, {4, 5}, {5, 7}, {7, 8}, {8, 9}, {9, 10}};
  EXPECT_EQ(origins, want);
}

}  // namespace
}  // namespace quorvine::clean
