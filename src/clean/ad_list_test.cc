#include "clean/ad_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clean/cleaning.h"

namespace quorvine::clean {
namespace {

TEST(AdLineFromListLine, CutsAt80AndStandsInForEmpty) {
  const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
  struct Case {
    std::string list_line;
    std::string want;
  } cases[] = {
      {"", "fuckyouthisadschemeshit"},
      {" ", " "},
      {"  Call  ", "  Call  "},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), std::string(80, 'x')},
      {hundred, hundred.substr(0, 80)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ad_line_from_list_line(c.list_line), c.want) << '"' << c.list_line << '"';
    EXPECT_EQ(ad_line_view(c.list_line), c.want);
  }
}

TEST(RemoveAdLines, TwoPassesInListOrder) {
  const std::string ad100 =
      "Call The Dragon's Lair BBS " + std::string(53, '=') + "twenty more bytes!!!";
  ASSERT_EQ(ad100.size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> list;
    std::string text;
    std::string want;
  } cases[] = {
      {"cascade within one line", {"AB"}, "AABB", ""},
      {"second pass catches what a later line made", {"AB", "X"}, "AXB", ""},
      {"what pass 2 makes for an earlier line stays", {"AB", "XY"}, "AXAXYBYB", "AB"},
      {"inside words too", {"BBS"}, "MyBBS BBS", "My "},
      {"case matters", {"bbs"}, "BBS", "BBS"},
      {"one space deletes every space", {" "}, "a b  c   d", "abcd"},
      {"two spaces delete pairs from the left", {"  "}, "a  b   c    d     e", "ab cd e"},
      {"only the first 80 bytes of a long line",
       {ad100},
       "x " + ad100 + " y",
       "x twenty more bytes!!! y"},
      {"empty line stands for the literal",
       {""},
       "afuckyouthisadschemeshitb fuckyou",
       "ab fuckyou"},
      {"comma is part of the line", {"ABC,DEF"}, "1ABC,DEF2 ABC DEF", "12 ABC DEF"},
      {"whole description line keeps its break spaces",
       {"Visit Our BBS!"},
       "Cool game  Visit Our BBS!  Enjoy",
       "Cool game    Enjoy"},
      {"trailing space in the list line must match", {"BBS "}, "My BBS", "My BBS"},
      {"no list lines", {}, "untouched", "untouched"},
      {"empty text", {"A", ""}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_ad_lines(c.text, c.list), c.want) << c.what;
  }
}

// With the window set built from the start, every line of four bytes or more
// goes through it; these lines only occur once an earlier deletion has joined
// their pieces, so the set must have learnt the windows across the seams.
TEST(AdLinePass, FilterFindsLinesThatDeletionsFormAcrossSeams) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string text;
    std::string want;
  } cases[] = {
      {"a later line formed by a deletion", {"WXYZ", "abcd"}, "..abWXYZcd..", "...."},
      {"formed by a cascade", {"WXYZ", "abcd"}, "..abWXWXYZYZcd..", "...."},
      {"spanning two seams", {"WXYZ", "abcd"}, "..abWXYZcWXYZd..", "...."},
      {"formed by a line's own cascade", {"abcd", "xabx"}, "..xababcdcdabx..", "...."},
      {"formed at the very start", {"WXYZ", "abcd"}, "WXYZabcd", ""},
      {"short lines are always searched", {"WXYZ", "cd"}, "cWXYZd", ""},
      {"present from the start", {"abcd"}, "xxabcdxx", "xxxx"},
      {"absent", {"abcd", "wxyz"}, "abc dwxy z", "abc dwxy z"},
      {"longer than the text", {"abcdef"}, "abcde", "abcde"},
  };
  for (const Case& c : cases) {
    for (const std::size_t searches_before_filter : {0, 1}) {
      AdLinePass pass(c.text, searches_before_filter);
      for (const std::string& line : c.lines) pass.remove(line);
      EXPECT_EQ(pass.text(), c.want) << c.what << ", filter after " << searches_before_filter;
    }
  }
}

TEST(AdLinePass, TakeTextHandsTheTextOver) {
  AdLinePass pass("MyBBS BBS");
  pass.remove("BBS");
  EXPECT_EQ(pass.take_text(), "My ");
  EXPECT_EQ(pass.text(), "");
}

}  // namespace
}  // namespace quorvine::clean
