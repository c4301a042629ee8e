#include "unpack/explode.h"

#include <gtest/gtest.h>

#include <random>

#include "unpack/hand_cases.h"

namespace quorvine::unpack {
namespace {

using test::Bits;
using test::uniform;

TEST(Explode, DecodesTheHandWorkedStreams) {
  for (const test::ImplodeCase& c : test::implode_cases()) {
    SCOPED_TRACE(c.label);
    const Unpacked got = explode(c.stream, c.text.size(), c.settings);
    EXPECT_EQ(got.outcome, Outcome::kComplete);
    EXPECT_EQ(got.bytes, c.text);
  }
}

TEST(Explode, TheFlagsChooseTheWindowAndTheTrees) {
  EXPECT_EQ(ImplodeSettings::from_flags(0).large_window, false);
  EXPECT_EQ(ImplodeSettings::from_flags(0x2).large_window, true);
  EXPECT_EQ(ImplodeSettings::from_flags(0x4).literal_tree, true);
  EXPECT_EQ(ImplodeSettings::from_flags(0x1 | 0x8).literal_tree, false);
}

// 'x', then matches of 320 bytes from 1 back, `matches` times.
std::string bomb(int matches) {
  Bits b;
  test::uniform_64(b);
  test::uniform_64(b);
  b.put(1, 1).put('x', 8);
  for (int i = 0; i < matches; ++i) {
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code(uniform(63, 6)).put(255, 8);
  }
  return b.bytes();
}

TEST(Explode, NeverProducesMoreThanTheSizeOrTheCap) {
  const std::string stream = bomb(400);  // 128,001 bytes in under 1.4 KB
  ASSERT_LT(stream.size(), 1400u);
  struct Case {
    std::size_t size;
    std::size_t cap;
    Outcome outcome;
    std::size_t produced;
  };
  for (const Case& c : {Case{100, kDefaultCap, Outcome::kComplete, 100},
                        Case{1u << 30, kDefaultCap, Outcome::kCapped, kDefaultCap},
                        Case{5000, 1000, Outcome::kCapped, 1000},
                        Case{128'001, 200'000, Outcome::kComplete, 128'001},
                        Case{128'002, 200'000, Outcome::kTruncated, 128'001}}) {
    SCOPED_TRACE(c.size);
    const Unpacked got = explode(stream, c.size, {}, c.cap);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.bytes.size(), c.produced);
    EXPECT_TRUE(got.bytes == std::string(got.bytes.size(), 'x'));
  }
}

TEST(Explode, AStreamCutShortIsNeverTakenForWhole) {
  for (const test::ImplodeCase& c : test::implode_cases()) {
    SCOPED_TRACE(c.label);
    for (std::size_t length = 0; length < c.stream.size(); ++length) {
      const Unpacked got = explode(c.stream.substr(0, length), c.text.size(), c.settings);
      if (got.complete()) {
        EXPECT_EQ(got.bytes, c.text) << length;  // only padding was cut
      } else {
        EXPECT_EQ(c.text.compare(0, got.bytes.size(), got.bytes), 0) << length;
      }
    }
  }
}

TEST(Explode, TreesThatAreNoTreesAreMalformed) {
  struct Case {
    const char* label;
    std::string stream;
    Outcome outcome;
  };
  const std::string uniform_tree = "\x03\xF5\xF5\xF5\xF5";
  const Case cases[] = {
      {"nothing", "", Outcome::kTruncated},
      {"a tree cut short", "\x03\xF5\xF5", Outcome::kTruncated},
      {"too few values", std::string("\x02\xF5\xF5\xF5", 4) + uniform_tree, Outcome::kMalformed},
      {"too many values", std::string("\x04\xF5\xF5\xF5\xF5\x00", 6) + uniform_tree,
       Outcome::kMalformed},
      // 64 codes of 5 bits need twice the room there is.
      {"more codes than room", "\x03\xF4\xF4\xF4\xF4" + uniform_tree, Outcome::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Unpacked got = explode(c.stream, 10, {});
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_TRUE(got.bytes.empty());
  }
}

TEST(Explode, GarbageStaysWithinBounds) {
  std::mt19937 random(22);
  for (int round = 0; round < 2000; ++round) {
    std::string input(random() % 600, '\0');
    for (char& c : input) c = static_cast<char>(random());
    if (round % 2 == 0 && input.size() > 5) input.replace(0, 5, "\x03\xF5\xF5\xF5\xF5");
    const ImplodeSettings settings = ImplodeSettings::from_flags(random() & 6);
    const Unpacked got = explode(input, random() % 100'000, settings, 20'000);
    EXPECT_LE(got.bytes.size(), 20'000u);
  }
}

}  // namespace
}  // namespace quorvine::unpack
