#include "clean/description_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::clean {
namespace {

using std::string_literals::operator""s;

TEST(RemoveLineBreaks, PairsBecomeSpacesAndNulsGo) {
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"", ""},
      {"A\r\nB", "A B"},
      {"A\r\n\r\nB", "A  B"},
      {"A\n\rB", "A\n\rB"},    // LF CR is no pair
      {"A\r\r\nB", "A\r B"},   // only the second CR pairs
      {"A\rB\nC", "A\rB\nC"},  // lone CR and LF stay
      {"A\0B"s, "AB"},
      {"\0\0\0"s, ""},
      {"A\r\0\nB"s, "A\r\nB"},  // made adjacent by the NUL step: stays
      {"line\r\n", "line "},    // a final line break leaves a space
      {"end\x1a", "end\x1a"},   // byte 26 is data
      {"\t\xff\x01 ", "\t\xff\x01 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_line_breaks(c.bytes), c.want) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace quorvine::clean
