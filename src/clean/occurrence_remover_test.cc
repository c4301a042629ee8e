#include "clean/occurrence_remover.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::clean {
namespace {

// Patterns whose borders make the matcher fall back, and cascades that reach
// back into the text before the first occurrence.
TEST(OccurrenceRemover, LeftmostFirstResults) {
  struct Case {
    std::string pattern;
    std::string text;
    std::string want;
    std::size_t deleted;  // occurrences, cascades included
  } cases[] = {
      {"aba", "ababa", "ba", 1},  // the leftmost occurrence goes, not the one at 3
      {"abab", "abababab", "", 2}, {"aab", "aaabb", "ab", 1},      {"ab", "aaaaabbbbb", "", 5},
      {"ab", "aaaaabbb", "aa", 3}, {"abc", "aabcbcabcc", "c", 3},  {"aaab", "aaaaaabb", "", 2},
      {"x", "xaxxbx", "ab", 4},    {"abc", "ababab", "ababab", 0}, {"abc", "ab", "ab", 0},
      {"", "abc", "abc", 0},
  };
  OccurrenceRemover remover;  // one remover for all: its buffers are reused
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(remover.remove_all(text, c.pattern), c.deleted) << c.pattern << " on " << c.text;
    EXPECT_EQ(text, c.want) << c.pattern << " on " << c.text;
  }
}

}  // namespace
}  // namespace quorvine::clean
