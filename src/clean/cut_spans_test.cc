#include "clean/cut_spans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "clean/cleaning.h"

namespace quorvine::clean {
namespace {

using std::string_literals::operator""s;

TEST(CutSpans, MarksTheFileBytesThePassesDelete) {
  struct Case {
    std::string bytes;
    std::vector<std::string_view> lines;
    std::vector<ByteSpan> want;
  } cases[] = {
      {"Tool v1\r\nCall 555\r\n", {"Call 555"}, {{9, 17}}},
      {"ad text ad", {"ad"}, {{0, 2}, {8, 10}}},
      // The leftmost occurrence goes first: "ba" at 1, not "ab" at 2.
      {"abab", {"ba"}, {{1, 3}}},
      // A cascade: the occurrence a deletion forms across its seam.
      {"AABB", {"AB"}, {{0, 4}}},
      // An occurrence across a line break spans both of its bytes.
      {"Call\r\nnow", {"Call now"}, {{0, 9}}},
      {"x\n\rCall", {" Call"}, {{1, 7}}},
      // A later line sees what an earlier one left.
      {"abXYcd", {"XY", "bc"}, {{1, 5}}},
      {"keep", {"gone"}, {}},
      {"", {"a"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_spans(c.bytes, c.lines), c.want) << testing::PrintToString(c.bytes);
  }
}

// Hears which list lines cut, in order.
class CuttingLines final : public CleaningObserver {
 public:
  void line_done(std::string_view ad_line, std::size_t cuts) override {
    if (cuts > 0) lines.emplace_back(ad_line);
  }
  std::vector<std::string> lines;
};

// The spans against the removal itself, on random texts and lists over small
// alphabets where cascades and seams across line breaks are common: what the
// passes leave is the text less the marked bytes.
TEST(CutSpans, AgreeWithTheRemovalPasses) {
  std::mt19937 rng(33);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::string alphabet = "ab \r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(below(40), ' ');
    for (char& byte : bytes) byte = alphabet[below(alphabet.size())];
    std::vector<std::string> list(1 + below(4));
    for (std::string& line : list) {
      line.resize(1 + below(4));
      for (char& byte : line) byte = "ab "[below(3)];
    }
    VectorListSource source(list);
    CuttingLines observer;
    const std::string want = remove_ad_lines(remove_line_breaks(bytes), source, observer);
    std::vector<std::string_view> cutting(observer.lines.begin(), observer.lines.end());
    std::string after;
    const std::vector<ByteSpan> spans = cut_spans(bytes, cutting, &after);
    ASSERT_EQ(after, want) << testing::PrintToString(bytes);
    for (std::size_t i = 1; i < spans.size(); ++i) ASSERT_LT(spans[i - 1].end, spans[i].begin);
    std::vector<ByteSpan> origins;
    const std::string text = remove_line_breaks(bytes, origins);
    std::string rest;
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool marked = false;
      for (const ByteSpan& span : spans) {
        marked = marked || (span.begin <= origins[i].begin && origins[i].end <= span.end);
      }
      if (!marked) rest += text[i];
    }
    ASSERT_EQ(rest, want) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace quorvine::clean
