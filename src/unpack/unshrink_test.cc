#include "unpack/unshrink.h"

#include <gtest/gtest.h>

#include <random>

#include "unpack/hand_cases.h"

namespace quorvine::unpack {
namespace {

using test::Bits;

TEST(Unshrink, DecodesTheHandWorkedStreams) {
  for (const test::ShrinkCase& c : test::shrink_cases()) {
    SCOPED_TRACE(c.label);
    const Unpacked got = unshrink(c.stream, c.text.size());
    EXPECT_EQ(got.outcome, Outcome::kComplete);
    EXPECT_EQ(got.bytes, c.text);
  }
}

// 'x', then each next code as it is being defined, so each spells one 'x'
// more than the one before: 2 + 3 + ... bytes. After 511 the codes take 10
// bits. `codes` codes after the first.
std::string bomb(unsigned codes, std::size_t* produced) {
  Bits b;
  b.put('x', 9);
  *produced = 1;
  unsigned width = 9;
  for (unsigned i = 0; i < codes; ++i) {
    const unsigned code = 257 + i;
    if (code == 512) {
      b.put(256, 9).put(1, 9);
      width = 10;
    }
    b.put(code, width);
    *produced += i + 2;
  }
  return b.bytes();
}

TEST(Unshrink, NeverProducesMoreThanTheSizeOrTheCap) {
  std::size_t whole = 0;
  const std::string stream = bomb(600, &whole);  // 180,901 bytes in 722
  ASSERT_LT(stream.size(), 800u);
  struct Case {
    std::size_t size;
    std::size_t cap;
    Outcome outcome;
    std::size_t produced;
  };
  for (const Case& c :
       {Case{100, kDefaultCap, Outcome::kComplete, 100},
        Case{1u << 30, kDefaultCap, Outcome::kCapped, kDefaultCap},
        Case{5000, 1000, Outcome::kCapped, 1000}, Case{whole, 1u << 20, Outcome::kComplete, whole},
        Case{whole + 1, 1u << 20, Outcome::kTruncated, whole}}) {
    SCOPED_TRACE(c.size);
    const Unpacked got = unshrink(stream, c.size, c.cap);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.bytes.size(), c.produced);
    EXPECT_TRUE(got.bytes == std::string(got.bytes.size(), 'x'));
  }
}

TEST(Unshrink, AStreamCutShortIsNeverTakenForWhole) {
  for (const test::ShrinkCase& c : test::shrink_cases()) {
    SCOPED_TRACE(c.label);
    for (std::size_t length = 0; length < c.stream.size(); ++length) {
      const Unpacked got = unshrink(c.stream.substr(0, length), c.text.size());
      if (got.complete()) {
        EXPECT_EQ(got.bytes, c.text) << length;  // only padding was cut
      } else {
        EXPECT_EQ(got.outcome, Outcome::kTruncated) << length;
        EXPECT_EQ(c.text.compare(0, got.bytes.size(), got.bytes), 0) << length;
      }
    }
  }
}

TEST(Unshrink, CodesNoEncoderWritesAreMalformed) {
  const auto codes = [](std::vector<std::uint32_t> list) {
    Bits b;
    for (std::uint32_t code : list) b.put(code, 9);
    return b.bytes();
  };
  struct Case {
    const char* label;
    std::string stream;
    std::string before;  // what comes out first
  };
  const Case cases[] = {
      {"a first code that is no byte", codes({300, 65}), ""},
      {"a code not yet defined", codes({65, 66, 300}), "AB"},
      {"a command that does not exist", codes({65, 256, 3, 66}), "A"},
      {"the code size past 13 bits",
       [] {
         Bits b;
         b.put(65, 9);
         for (unsigned width = 9; width <= 13; ++width) b.put(256, width).put(1, width);
         return b.put(66, 13).bytes();
       }(),
       "A"},
      // 257 = AB, 258 = BA; the clear frees both, and the next code adds to
      // the previous one, 257, in 257's own place: 257 = (257, A), which
      // spells itself for ever.
      {"a code whose prefixes loop", codes({65, 66, 257, 256, 2, 65, 257}), "ABABA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Unpacked got = unshrink(c.stream, 1000);
    EXPECT_EQ(got.outcome, Outcome::kMalformed);
    EXPECT_EQ(got.bytes, c.before);
  }
}

TEST(Unshrink, GarbageStaysWithinBounds) {
  std::mt19937 random(22);
  for (int round = 0; round < 2000; ++round) {
    std::string input(random() % 2000, '\0');
    for (char& c : input) c = static_cast<char>(random());
    const Unpacked got = unshrink(input, random() % 100'000, 20'000);
    EXPECT_LE(got.bytes.size(), 20'000u);
  }
}

}  // namespace
}  // namespace quorvine::unpack
