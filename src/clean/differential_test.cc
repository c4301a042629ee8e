// Every fast cleaning function against the literal model, on thousands of
// random inputs over small alphabets, where cascades and seams are common.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "clean/ad_list.h"
#include "clean/cleaning.h"
#include "clean/description_text.h"
#include "clean/description_writer.h"
#include "clean/occurrence_remover.h"
#include "clean/prepared_list.h"
#include "clean/space_runs.h"
#include "clean/window_set.h"
#include "support/literal_model.h"

namespace quorvine::clean {
namespace {

using namespace std::string_view_literals;

class Random {
 public:
  explicit Random(unsigned seed) : rng_(seed) {}

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  // `size` bytes drawn from `alphabet`.
  std::string text(std::string_view alphabet, std::size_t size) {
    std::string bytes(size, ' ');
    for (char& byte : bytes) byte = alphabet[below(alphabet.size())];
    return bytes;
  }

  // A list line: mostly short, sometimes empty (the stand-in) or longer than
  // the cut.
  std::string list_line(std::string_view alphabet, std::size_t max_size) {
    if (chance(3)) return "";
    if (chance(2)) return text(alphabet, 81 + below(20));
    return text(alphabet, 1 + below(max_size));
  }

  std::vector<std::string> list(std::string_view alphabet, std::size_t max_size,
                                std::size_t max_lines = 5) {
    std::vector<std::string> lines(below(max_lines + 1));
    for (std::string& line : lines) line = list_line(alphabet, max_size);
    return lines;
  }

  // Pieces of the list's ad lines with other ad lines nested inside them and
  // noise between, so that deleting one line forms another across the seam,
  // in either order of the list.
  std::string nested(const std::vector<std::string>& list, std::string_view noise) {
    std::string text = this->text(noise, below(8));
    for (int piece = static_cast<int>(below(6)); piece > 0 && !list.empty(); --piece) {
      std::string outer(ad_line_view(list[below(list.size())]));
      for (int inner = static_cast<int>(below(3)); inner > 0; --inner) {
        outer.insert(below(outer.size() + 1), ad_line_view(list[below(list.size())]));
      }
      text += outer;
      text += this->text(noise, below(4));
    }
    return text;
  }

  // Words of lengths around the wrap limits (43, 44, 86), runs of spaces,
  // and CR and LF inside words.
  std::string wrappable(std::size_t max_size) {
    std::string text;
    if (chance(20)) text.append(1 + below(2), ' ');
    while (text.size() < max_size) {
      std::size_t length = 0;
      const std::size_t kind = below(10);
      if (kind < 3) {
        length = 1 + below(10);
      } else if (kind < 5) {
        length = 41 + below(5);
      } else if (kind < 6) {
        length = 85 + below(4);
      } else if (kind < 7) {
        length = 0;  // two spaces in a row
      } else {
        length = 1 + below(50);
      }
      text += this->text(chance(80) ? "a"sv : "ab\r\n\t"sv, length);
      text += ' ';
    }
    if (!text.empty() && chance(50)) text.pop_back();
    return text;
  }

 private:
  std::mt19937 rng_;
};

// Each case picks one: dense line breaks, dense spaces, or only two letters.
constexpr std::string_view kAlphabets[] = {
    "ab"sv, "abx"sv, "ab "sv, "ab x  "sv, "a\r\n"sv, "a\r\n\0 "sv, "ab x\r\n\0\t\x1a"sv,
};

std::string_view pick_alphabet(Random& random) {
  return kAlphabets[random.below(std::size(kAlphabets))];
}

TEST(Differential, RemoveLineBreaks) {
  Random random(101);
  for (int i = 0; i < 5000; ++i) {
    const std::string bytes = random.text(pick_alphabet(random), random.below(60));
    ASSERT_EQ(remove_line_breaks(bytes), literal::remove_line_breaks(bytes))
        << testing::PrintToString(bytes);
  }
}

TEST(Differential, CollapseSpaceRuns) {
  Random random(102);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = random.text(random.chance(50) ? " a\t"sv : "   a"sv, random.below(80));
    ASSERT_EQ(collapse_space_runs(text), literal::collapse_space_runs(text))
        << testing::PrintToString(text);
  }
}

TEST(Differential, OneAdLineDeletedWithCascades) {
  Random random(103);
  OccurrenceRemover remover;
  for (int i = 0; i < 5000; ++i) {
    const std::string_view alphabet = random.chance(70) ? "ab"sv : "abx"sv;
    const std::string pattern = random.text(alphabet, 1 + random.below(6));
    std::string text = random.text(alphabet, random.below(120));
    const std::string want = literal::delete_occurrences(text, pattern);
    remover.remove_all(text, pattern);
    ASSERT_EQ(text, want) << pattern;
  }
}

// Long texts full of near misses, where checking candidates gets too dear
// and the search falls back to the matcher.
TEST(Differential, OneAdLineOnLongTextsOfNearMisses) {
  Random random(108);
  OccurrenceRemover remover;
  for (int i = 0; i < 300; ++i) {
    const std::string_view alphabet = random.chance(50) ? "ab"sv : "aaaaaaab"sv;
    const std::string pattern = random.text(alphabet, 3 + random.below(10));
    std::string text = random.text(alphabet, 1000 + random.below(2000));
    const std::string want = literal::delete_occurrences(text, pattern);
    remover.remove_all(text, pattern);
    ASSERT_EQ(text, want) << pattern;
  }
}

// A run of near misses of every length up to well past the point where the
// search gives up checking candidates, with an occurrence right behind it.
TEST(Differential, OneAdLineAfterNearMissRunsOfEveryLength) {
  OccurrenceRemover remover;
  for (const std::string_view pattern : {"bba"sv, "bbba"sv, "abbb"sv, "bab"sv}) {
    for (const std::string_view tail : {"a"sv, "ab"sv, "abb"sv}) {
      for (std::size_t run = 0; run < 700; ++run) {
        std::string text = std::string(run, 'b').append(tail);
        const std::string want = literal::delete_occurrences(text, pattern);
        remover.remove_all(text, pattern);
        ASSERT_EQ(text, want) << pattern << " after " << run << " b and " << tail;
      }
    }
  }
}

// The filter stays sound through deletions: every window of the text after
// any number of deletions is still in the set.
TEST(Differential, WindowSetHoldsEveryWindowAfterDeletions) {
  Random random(104);
  OccurrenceRemover remover;
  for (int i = 0; i < 2000; ++i) {
    std::string text = random.text("abx"sv, random.below(200));
    WindowSet windows(text);
    for (int line = 0; line < 4; ++line) {
      remover.remove_all(text, random.text("abx"sv, 1 + random.below(4)), &windows);
      for (std::size_t at = 0; at + WindowSet::kWindow <= text.size(); ++at) {
        ASSERT_TRUE(windows.may_contain(std::string_view(text).substr(at, 4)))
            << text << " @" << at;
      }
    }
  }
}

TEST(Differential, RemoveAdLines) {
  Random random(105);
  for (int i = 0; i < 5000; ++i) {
    const std::string_view alphabet = pick_alphabet(random);
    const std::vector<std::string> list = random.list(alphabet, random.chance(50) ? 3 : 6);
    std::string text = random.text(alphabet, random.below(200));
    if (random.chance(10)) text.insert(random.below(text.size() + 1), kEmptyLineStandIn);
    const std::string want = literal::remove_ad_lines(text, list);
    ASSERT_EQ(remove_ad_lines(text, list), want)
        << testing::PrintToString(text) << " list " << testing::PrintToString(list);
    // The same passes with the window set built early, so that the filter
    // meets the seams of earlier deletions.
    const std::size_t searches_before_filter = random.below(3);
    std::string edited = text;
    for (int pass = 1; pass <= 2; ++pass) {
      AdLinePass removal(std::move(edited), searches_before_filter);
      for (const std::string& line : list) removal.remove(ad_line_from_list_line(line));
      edited = removal.take_text();
    }
    ASSERT_EQ(edited, want) << testing::PrintToString(text) << " list "
                            << testing::PrintToString(list) << " filter after "
                            << searches_before_filter;
  }
}

// What an observer sees, as text: "[" for line_started, "cuts]" for
// line_done, "|" at each pass. Passed-over lines come through the default.
class Recorder final : public CleaningObserver {
 public:
  void pass_started(int) override { events += "|"; }
  void line_started() override { events += "["; }
  void line_done(std::string_view ad_line, std::size_t cuts) override {
    events += std::string(ad_line) + ":" + std::to_string(cuts) + "]";
  }
  std::string events;
};

// The prepared list searches only the lines that can occur; the text left
// and every line reported with its cuts must be those of searching for every
// line in order. Lists over larger alphabets, where most lines' anchors are
// absent, with lines nested inside each other for cascades across seams.
TEST(Differential, PreparedListMatchesSearchingEveryLine) {
  Random random(109);
  constexpr std::string_view kListAlphabets[] = {"ab"sv, "abcd"sv, "abcdefgh"sv, "ab x"sv,
                                                 "a\r\n\0 "sv};
  for (int i = 0; i < 4000; ++i) {
    const std::string_view alphabet = kListAlphabets[random.below(std::size(kListAlphabets))];
    const std::vector<std::string> list =
        random.list(alphabet, random.chance(30) ? 4 : 9, random.chance(20) ? 40 : 8);
    std::string text = random.chance(70) ? random.nested(list, alphabet)
                                         : random.text(alphabet, random.below(200));
    if (random.chance(5)) text.insert(random.below(text.size() + 1), kEmptyLineStandIn);
    const PreparedList prepared(list);
    PreparedListSource fast_source(prepared);
    VectorListSource slow_source(list);
    Recorder fast, slow;
    const std::string got = remove_ad_lines(text, fast_source, fast);
    ASSERT_EQ(got, literal::remove_ad_lines(text, list))
        << testing::PrintToString(text) << " list " << testing::PrintToString(list);
    remove_ad_lines(text, slow_source, slow);
    ASSERT_EQ(fast.events, slow.events)
        << testing::PrintToString(text) << " list " << testing::PrintToString(list);
  }
}

TEST(Differential, WrapDescription) {
  Random random(106);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = random.chance(20) ? random.text(" a\r"sv, random.below(120))
                                               : random.wrappable(random.below(300));
    ASSERT_EQ(wrap_description(text), literal::wrap_description(text))
        << testing::PrintToString(text);
  }
}

TEST(Differential, CleanDescription) {
  Random random(107);
  for (int i = 0; i < 3000; ++i) {
    const std::string_view alphabet = pick_alphabet(random);
    const std::vector<std::string> list = random.list(alphabet, 5);
    std::string bytes =
        random.chance(50) ? random.text(alphabet, random.below(200)) : random.wrappable(200);
    for (int breaks = static_cast<int>(random.below(8)); breaks > 0; --breaks) {
      bytes.insert(random.below(bytes.size() + 1), "\r\n");
    }
    ASSERT_EQ(clean_description(bytes, list), literal::clean_description(bytes, list))
        << testing::PrintToString(bytes) << " list " << testing::PrintToString(list);
  }
}

}  // namespace
}  // namespace quorvine::clean
