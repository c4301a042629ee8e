#include "clean/space_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::clean {
namespace {

// A, `n` spaces, B.
std::string a_spaces_b(std::size_t n) { return std::string("A").append(n, ' ').append("B"); }

TEST(CollapseSpaceRuns, EveryRunBecomesOneSpace) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {a_spaces_b(2), "A B"},
      {a_spaces_b(3), "A B"},
      {a_spaces_b(4), "A B"},
      {a_spaces_b(5), "A B"},
      {a_spaces_b(6), "A B"},
      {a_spaces_b(7), "A B"},   // 7 becomes 2 while n is 6, then 1
      {a_spaces_b(11), "A B"},  // 11 becomes 6, then 1
      {"   lead", " lead"},
      {"trail  ", "trail "},
      {" ", " "},
      {std::string(40, ' '), " "},
      {"", ""},
      {" \t ", " \t "},  // a TAB separates two runs of one
      {"a b\xff  \xff", "a b\xff \xff"},
      {"no runs here", "no runs here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapse_space_runs(c.text), c.want) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace quorvine::clean
