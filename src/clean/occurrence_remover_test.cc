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
    bool removed;
  } cases[] = {
      {"aba", "ababa", "ba", true},  // the leftmost occurrence goes, not the one at 3
      {"abab", "abababab", "", true},   {"aab", "aaabb", "ab", true},
      {"ab", "aaaaabbbbb", "", true},   {"ab", "aaaaabbb", "aa", true},
      {"abc", "aabcbcabcc", "c", true}, {"aaab", "aaaaaabb", "", true},
      {"x", "xaxxbx", "ab", true},      {"abc", "ababab", "ababab", false},
      {"abc", "ab", "ab", false},       {"", "abc", "abc", false},
  };
  OccurrenceRemover remover;  // one remover for all: its buffers are reused
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(remover.remove_all(text, c.pattern), c.removed) << c.pattern << " on " << c.text;
    EXPECT_EQ(text, c.want) << c.pattern << " on " << c.text;
  }
}

}  // namespace
}  // namespace quorvine::clean
