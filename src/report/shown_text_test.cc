#include "report/shown_text.h"

#include <gtest/gtest.h>

namespace quorvine::report {
namespace {

// A Windows path reads as given; what could steer a terminal is shown as hex.
TEST(ShownArgument, KeepsBackslashesAndEscapesControlBytes) {
  EXPECT_EQ(shown_argument("C:\\FILES\\ed&d101a.zip"), "C:\\FILES\\ed&d101a.zip");
  EXPECT_EQ(shown_argument("a\rb\x1B[2J\x7F\xE9"), "a\\x0Db\\x1B[2J\\x7F\\xE9");
}

TEST(Grouped, PutsACommaBeforeEachGroupOfThreeDigits) {
  const struct {
    std::size_t count;
    const char* want;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {32767, "32,767"}, {1234567, "1,234,567"}};
  for (const auto& c : cases) EXPECT_EQ(grouped(c.count), c.want);
}

}  // namespace
}  // namespace quorvine::report
