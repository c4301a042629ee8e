// Small shrunk and imploded streams worked out by hand from the application
// note, each with the text it stands for. The decoder tests decode them; the
// oracle test has Info-ZIP unzip decode them too, so a slip in the working
// shows there rather than being built into both sides.
#ifndef QUORVINE_UNPACK_HAND_CASES_H_
#define QUORVINE_UNPACK_HAND_CASES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "unpack/explode.h"

namespace quorvine::unpack::test {

// Bits written least significant first, as both methods store them.
class Bits {
 public:
  // `value` in `width` bits.
  Bits& put(std::uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bit(value >> i & 1u);
    return *this;
  }
  // A Shannon-Fano code as the note writes it, first bit first: "0011111".
  Bits& code(std::string_view written) {
    for (char c : written) bit(c == '1');
    return *this;
  }
  Bits& byte(std::uint8_t value) {  // a whole byte (the trees' stored form)
    while (count_ % 8 != 0) bit(false);
    return put(value, 8);
  }
  std::string bytes() const { return bytes_; }

 private:
  void bit(bool on) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    if (on) bytes_.back() = static_cast<char>(bytes_.back() | 1 << count_ % 8);
    ++count_;
  }
  std::string bytes_;
  std::size_t count_ = 0;
};

// The code of `value` in a tree where all 2^width values have `width` bits:
// the note gives the last value all zeros and counts up towards the first.
inline std::string uniform(unsigned value, unsigned width) {
  const unsigned code = (1u << width) - 1 - value;
  std::string written;
  for (unsigned i = width; i-- > 0;) written += (code >> i & 1u) ? '1' : '0';
  return written;
}

// Trees of 64 values, all 6 bits (four bytes of 16 codes each), and of 256
// values, all 8 bits.
inline Bits& uniform_64(Bits& bits) {
  bits.byte(3);
  for (int i = 0; i < 4; ++i) bits.byte(0xF5);
  return bits;
}
inline Bits& uniform_256(Bits& bits) {
  bits.byte(15);
  for (int i = 0; i < 16; ++i) bits.byte(0xF7);
  return bits;
}

// A tree of 64 values stored out of order: values 0 and 1 have 7 bits, 2 to
// 61 have 8, 62 has 2 and 63 has 1. Sorted by length (ties in stored order)
// and coded from the longest up: 61 is 00000000, 2 is 00111011, 1 is 0011110,
// 0 is 0011111, 62 is 01 and 63 is 1.
inline Bits& mixed_64(Bits& bits) {
  bits.byte(6);
  for (std::uint8_t b : {0x16, 0xF7, 0xF7, 0xF7, 0xB7, 0x01, 0x00}) bits.byte(b);
  return bits;
}

struct ImplodeCase {
  const char* label;
  ImplodeSettings settings;
  std::string stream;
  std::string text;
};

inline std::vector<ImplodeCase> implode_cases() {
  std::vector<ImplodeCase> cases;
  const auto literal = [](Bits& b, char c) -> Bits& { return b.put(1, 1).put(std::uint8_t(c), 8); };
  {
    // A, B, then 6 bytes from 2 back: distance - 1 = 1 (low 6 bits 1, high
    // part 0), length 6 - 2 = 4.
    Bits b;
    uniform_64(b);
    uniform_64(b);
    literal(b, 'A');
    literal(b, 'B');
    b.put(0, 1).put(1, 6).code(uniform(0, 6)).code(uniform(4, 6));
    cases.push_back(
        {"two trees, 4 KiB: literals and a match", {false, false}, b.bytes(), "ABABABAB"});
  }
  {
    // Length code 63 takes a byte more: 63 + 200 + 2 bytes from 1 back.
    Bits b;
    uniform_64(b);
    uniform_64(b);
    literal(b, 'x');
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code(uniform(63, 6)).put(200, 8);
    cases.push_back({"a long match: length code 63 and a byte",
                     {false, false},
                     b.bytes(),
                     std::string(266, 'x')});
  }
  {
    // 4 bytes from 3 back, after one byte: two zeros from before the start.
    Bits b;
    uniform_64(b);
    uniform_64(b);
    literal(b, 'X');
    b.put(0, 1).put(2, 6).code(uniform(0, 6)).code(uniform(2, 6));
    cases.push_back({"before the start the window holds zeros",
                     {false, false},
                     b.bytes(),
                     std::string("X\0\0X\0", 5)});
  }
  {
    // Literals through the literal tree; the minimum match is 3 and 7 low
    // distance bits: 5 bytes from 3 back (low 2, length code 2), then 3 from
    // 200 back (199 = 1 << 7 | 71), all before the start.
    Bits b;
    uniform_256(b);
    uniform_64(b);
    uniform_64(b);
    for (char c : std::string("abc")) b.put(1, 1).code(uniform(std::uint8_t(c), 8));
    b.put(0, 1).put(2, 7).code(uniform(0, 6)).code(uniform(2, 6));
    b.put(0, 1).put(71, 7).code(uniform(1, 6)).code(uniform(0, 6));
    cases.push_back({"three trees, 8 KiB: coded literals, a distance above 128",
                     {true, true},
                     b.bytes(),
                     std::string("abcabcab\0\0\0", 11)});
  }
  {
    // The length tree of mixed_64: lengths 2 (code 0), 64 (62), 65 (63 and
    // a zero byte) and 61 (59, that is 00000010), each from 1 back.
    Bits b;
    mixed_64(b);
    uniform_64(b);
    literal(b, 'q');
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code("0011111");
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code("01");
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code("1").put(0, 8);
    b.put(0, 1).put(0, 6).code(uniform(0, 6)).code("00000010");
    literal(b, '!');
    cases.push_back({"a tree stored out of order",
                     {false, false},
                     b.bytes(),
                     std::string(1 + 2 + 64 + 65 + 61, 'q') + "!"});
  }
  return cases;
}

struct ShrinkCase {
  const char* label;
  std::string stream;
  std::string text;
};

// Codes of 9 bits unless a {256, 1} before them raised the size.
inline std::vector<ShrinkCase> shrink_cases() {
  const auto codes = [](std::vector<std::uint32_t> list) {
    Bits b;
    unsigned width = 9;
    for (std::size_t i = 0; i < list.size(); ++i) {
      b.put(list[i], width);
      if (list[i] == 256 && i + 1 < list.size() && list[i + 1] == 1) {
        b.put(1, width);
        ++width;
        ++i;
      }
    }
    return b.bytes();
  };
  return {
      // A, B, 257 = AB, then 259, the code being defined: 257's string and
      // its own first byte.
      {"strings of strings, and a code used as it is defined", codes({65, 66, 257, 259}),
       "ABABABA"},
      // After A the codes take 10 bits, then 11, 12 and 13.
      {"the code size grows on command", codes({65, 256, 1, 66, 257, 256, 1, 256, 1, 256, 1, 258}),
       "ABABBA"},
      // 257 = AB, 258 = BA, 259 = ABA; the clear frees 258 and 259 (no code
      // extends them) and keeps 257 (259 extends it). Then 258 = ABB,
      // 259 = BA, 260 = ABBB, and 261 is defined by its own use: BAB.
      {"a partial clear frees the leaves, lowest first",
       codes({65, 66, 257, 257, 256, 2, 66, 258, 259, 261}), "ABABABBABBBABAB"},
      // The clear frees 258 and 259, the previous code. B then makes 258 =
      // (259, B), hung below the freed 259; the next code, 258, makes 259 =
      // (B, its first byte) and runs through it: 259 = BB, 258 = BBB, as the
      // encoder's table held them when it wrote 258.
      {"a code hung below a freed one runs through its new string",
       codes({65, 66, 257, 259, 256, 2, 66, 258}), "ABABABABBBB"},
  };
}

// `text` shrunk with no string longer than a byte: each byte its own 9-bit
// code (the codes the decoder defines meanwhile go unused).
inline std::string shrunk_bytes(std::string_view text) {
  Bits b;
  for (char c : text) b.put(static_cast<std::uint8_t>(c), 9);
  return b.bytes();
}

// `text` imploded with two trees and no match: each byte a 1 bit and its 8
// bits.
inline std::string imploded_bytes(std::string_view text) {
  Bits b;
  uniform_64(b);
  uniform_64(b);
  for (char c : text) b.put(1, 1).put(static_cast<std::uint8_t>(c), 8);
  return b.bytes();
}

}  // namespace quorvine::unpack::test

#endif  // QUORVINE_UNPACK_HAND_CASES_H_
