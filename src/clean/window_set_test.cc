#include "clean/window_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvine::clean {
namespace {

std::string random_text(std::mt19937& rng, std::size_t size) {
  std::uniform_int_distribution<int> byte(32, 126);
  std::string text(size, ' ');
  for (char& c : text) c = static_cast<char>(byte(rng));
  return text;
}

TEST(WindowSet, HoldsEveryWindowOfItsText) {
  std::mt19937 rng(7);
  const std::string text = random_text(rng, 5000);
  const WindowSet windows(text);
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    ASSERT_TRUE(windows.may_contain(text.substr(i, 4 + i % 20))) << i;
  }
  EXPECT_TRUE(windows.may_contain(""));
  EXPECT_TRUE(windows.may_contain("~~~"));  // shorter than a window: never ruled out
}

TEST(WindowSet, AddedWindowsCount) {
  const std::string text = "abcxdef";
  WindowSet windows(text);
  ASSERT_FALSE(windows.may_contain("abcdef"));
  windows.add("bcde");
  windows.add("abcd");
  windows.add("cdef");
  EXPECT_TRUE(windows.may_contain("abcdef"));
}

// The point of the filter: a line that the text lacks is nearly always ruled
// out, even against a text of the largest size.
TEST(WindowSet, RulesOutAbsentLinesOfAFullSizeText) {
  std::mt19937 rng(11);
  const std::string text = random_text(rng, 32767);
  const WindowSet windows(text);
  int ruled_out = 0;
  for (int i = 0; i < 1000; ++i) {
    if (!windows.may_contain(random_text(rng, 6 + i % 40))) ++ruled_out;
  }
  EXPECT_GE(ruled_out, 990);
}

}  // namespace
}  // namespace quorvine::clean
