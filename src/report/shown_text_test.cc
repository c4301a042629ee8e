#include "report/shown_text.h"

#include <gtest/gtest.h>

namespace quorvine::report {
namespace {

// A Windows path reads as given; what could steer a terminal is shown as hex.
TEST(ShownArgument, KeepsBackslashesAndEscapesControlBytes) {
  EXPECT_EQ(shown_argument("C:\\FILES\\ed&d101a.zip"), "C:\\FILES\\ed&d101a.zip");
  EXPECT_EQ(shown_argument("a\rb\x1B[2J\x7F\xE9"), "a\\x0Db\\x1B[2J\\x7F\\xE9");
}

}  // namespace
}  // namespace quorvine::report
