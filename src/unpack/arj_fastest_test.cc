#include "unpack/arj_fastest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quorvine::unpack {
namespace {

// Bits written most significant first, as method 4 reads them.
class Stream {
 public:
  Stream& put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (used_ % 8 == 0) bytes_ += '\0';
      if ((value >> i & 1) != 0)
        bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> used_ % 8);
      ++used_;
    }
    return *this;
  }
  Stream& literal(char c) { return put(0, 1).put(static_cast<unsigned char>(c), 8); }
  // A match, its length and distance coded with as many prefix ones as
  // their ranges need.
  Stream& match(std::uint32_t length, std::uint32_t distance) {
    unsigned k = 1;
    while (k < 7 && length > (1u << (k + 1))) ++k;
    put((1u << k) - 1, k);
    if (k < 7) put(0, 1);
    put(length - (1u << k) - 1, k);
    unsigned j = 0;
    while (j < 4 && distance > (1u << (9 + j + 1)) - 511 - 1) ++j;
    put((1u << j) - 1, j);
    if (j < 4) put(0, 1);
    return put(distance - ((1u << (9 + j)) - 511), 9 + j);
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  unsigned used_ = 0;
};

TEST(ArjFastest, DecodesLiteralsAndMatches) {
  std::string far(600, '.');
  far[0] = 'F';
  Stream far_stream;
  far_stream.literal('F');
  for (int i = 1; i < 600; ++i) far_stream.literal('.');
  far_stream.match(3, 600);
  std::string abs;
  for (int i = 0; i < 129; ++i) abs += "ab";
  struct Case {
    const char* what;
    std::string stream;
    std::string text;
  };
  const Case cases[] = {
      {"literals", Stream().literal('H').literal('i').bytes(), "Hi"},
      {"the shortest match, overlapping", Stream().literal('a').match(3, 1).bytes(), "aaaa"},
      {"a match of each prefix length",
       Stream().literal('x').literal('y').match(4, 2).match(5, 2).match(9, 1).bytes(),
       "xy"
       "xyxy"
       "xyxyx"
       "xxxxxxxxx"},
      {"the longest match, seven ones and no 0",
       Stream().literal('a').literal('b').match(256, 2).bytes(), abs},
      {"a distance of ten bits", far_stream.bytes(), far + "F.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Unpacked got = arj_fastest(c.stream, c.text.size());
    EXPECT_EQ(got.outcome, Outcome::kComplete);
    EXPECT_EQ(got.bytes, c.text);
  }
}

TEST(ArjFastest, ReachesTheWholeHistory) {
  std::string text;
  for (std::size_t i = 0; i < kArjFastestHistory; ++i) text += static_cast<char>('a' + i % 23);
  Stream s;
  for (const char c : text) s.literal(c);
  s.match(3, kArjFastestHistory);
  const Unpacked got = arj_fastest(s.bytes(), text.size() + 3, 1 << 16);
  EXPECT_EQ(got.outcome, Outcome::kComplete);
  EXPECT_EQ(got.bytes, text + text.substr(0, 3));
}

TEST(ArjFastest, StopsAtTheSizeTheCapAndBadInput) {
  const std::string run = Stream().literal('a').match(200, 1).bytes();
  struct Case {
    const char* what;
    std::string stream;
    std::size_t size;
    std::size_t cap;
    Outcome outcome;
    std::size_t produced;
  };
  const Case cases[] = {
      {"the size inside a match", run, 50, 1000, Outcome::kComplete, 50},
      {"the cap inside a match", run, 201, 30, Outcome::kCapped, 30},
      {"the input ends", run, 500, 1000, Outcome::kTruncated, 201},
      {"a cut literal", Stream().literal('a').put(0, 1).put(3, 2).bytes(), 2, 1000,
       Outcome::kTruncated, 1},
      {"a distance before the start", Stream().literal('a').match(3, 2).bytes(), 4, 1000,
       Outcome::kMalformed, 1},
      {"nothing to decode", "", 0, 1000, Outcome::kComplete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Unpacked got = arj_fastest(c.stream, c.size, c.cap);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.bytes.size(), c.produced);
  }
}

}  // namespace
}  // namespace quorvine::unpack
