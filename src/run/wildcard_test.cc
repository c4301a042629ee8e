#include "run/wildcard.h"

#include <gtest/gtest.h>

namespace quorvine::run {
namespace {

TEST(Wildcard, MatchesAsAWindowsProgramExpandsItsNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.zip", "TOOL.ZIP", true},
      {"*.zip", "tool.zip.bak", false},
      {"*.ZIP", "a.zip", true},
      {"*", "", true},
      {"*", "anything", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b*", "xxaYYbzz", true},
      {"*a*b", "ab_a", false},
      {"**x", "x", true},
      {"file_id.*", "FILE_ID.DIZ", true},
      {"t*l.zip", "TOOL.zip", true},
      {"t*l.zip", "TOOL.zipx", false},
      {"100%*.zip", "100%!.zip", true},
      {"[a].zip", "a.zip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
  EXPECT_TRUE(has_wildcard("C:\\FILES\\*.ZIP"));
  EXPECT_TRUE(has_wildcard("a?.lzh"));
  EXPECT_FALSE(has_wildcard("C:\\FILES\\TOOL.ZIP"));
}

}  // namespace
}  // namespace quorvine::run
