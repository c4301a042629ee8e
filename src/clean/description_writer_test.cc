#include "clean/description_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {
namespace {

using Lines = std::vector<std::string>;

std::string word(std::size_t length, char letter = 'w') { return std::string(length, letter); }

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

TEST(WrapDescription, CutsAtSpacesWithinTheLineLength) {
  const std::string a = word(10, 'a'), b = word(10, 'b'), c = word(10, 'c'), d = word(10, 'd'),
                    e = word(10, 'e');
  std::string thirty_letters;
  for (int i = 0; i < 30; ++i) thirty_letters += "x ";
  struct Case {
    const char* what;
    std::string text;
    Lines want;
  } cases[] = {
      {"empty text: no lines", "", {}},
      {"short text kept whole with its spaces", " Hello ", {" Hello "}},
      {"44 bytes are not wrapped",
       cat({word(20), " ", word(23)}),
       {cat({word(20), " ", word(23)})}},
      {"a space at 44 moves its word down",
       cat({a, " ", b, " ", c, " ", d, " ", e}),
       {cat({a, " ", b, " ", c}), cat({d, " ", e})}},
      {"no space after the last word: no cut",
       cat({a, " ", b, " ", c, " ", word(12)}),
       {cat({a, " ", b, " ", c, " ", word(12)})}},
      {"no space at all", word(60), {word(60)}},
      {"leading space gives an empty first line",
       cat({" ", word(42), " xyz"}),
       {"", cat({word(42), " xyz"})}},
      {"last line keeps its trailing space",
       thirty_letters,
       {thirty_letters.substr(0, 41), thirty_letters.substr(42)}},
      {"the rest without a following space stays one long line",
       cat({a, " ", b, " ", c, " ", d, " ", word(60)}),
       {cat({a, " ", b, " ", c}), cat({d, " ", word(60)})}},
  };
  for (const Case& t : cases) EXPECT_EQ(wrap_description(t.text), t.want) << t.what;
}

TEST(WrapDescription, BreaksLongWordsAt43) {
  struct Case {
    const char* what;
    std::string text;
    Lines want;
  } cases[] = {
      {"a word of 50 and a space",
       cat({word(43, 'a'), word(7, 'b'), " end"}),
       {word(43, 'a'), cat({word(7, 'b'), " end"})}},
      {"words before the long word share its line",
       cat({"ab ", word(40, 'a'), word(10, 'b'), " cd"}),
       {cat({"ab ", word(40, 'a')}), cat({word(10, 'b'), " cd"})}},
      // A 43-byte word at a line start: the first space lies at 44, so no cut at
      // a space would make progress; it becomes a line of its own.
      {"43-byte word at the start", cat({word(43), " more text"}), {word(43), "more text"}},
      {"43-byte word pushed to a line start",
       cat({"ab ", word(43), " tail"}),
       {"ab", word(43), "tail"}},
      {"86-byte word leaves a 43-byte tail",
       cat({word(43, 'a'), word(43, 'b'), " end"}),
       {word(43, 'a'), word(43, 'b'), "end"}},
      {"44-byte word", cat({word(44), " x"}), {word(43), "w x"}},
  };
  for (const Case& t : cases) EXPECT_EQ(wrap_description(t.text), t.want) << t.what;
}

TEST(WrapDescription, OnlyTheLastLineLosesItsCarriageReturns) {
  const std::string first = cat({"ab\rcdefghi ", word(10), " ", word(10)});
  struct Case {
    std::string text;
    Lines want;
  } cases[] = {
      {"abc\rdef", {"abcdef"}},
      {"abc\r", {"abc"}},
      {"\r", {""}},
      {"a\r\r\rb\r\r", {"ab"}},
      {cat({first, " ", word(10, 'x'), " y\rz"}), {first, cat({word(10, 'x'), " yz"})}},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(wrap_description(t.text), t.want) << testing::PrintToString(t.text);
  }
}

TEST(WrapDescription, ManyWordsOf43EachGetALine) {
  const auto word_of = [](int i) { return word(43, static_cast<char>('a' + i % 26)); };
  std::string text;
  for (int i = 0; i < 100; ++i) text += cat({word_of(i), " "});
  const Lines lines = wrap_description(text);
  ASSERT_EQ(lines.size(), 100u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(lines[i], word_of(i)) << i;
  EXPECT_EQ(lines[99], cat({word_of(99), " "}));
}

}  // namespace
}  // namespace quorvine::clean
