#include "unpack/explode.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "unpack/bit_reader.h"

namespace quorvine::unpack {
namespace {

constexpr unsigned kMaxCodeLength = 16;
// Codes up to this long are found with one look-up; longer ones are searched.
constexpr unsigned kTableBits = 10;

// One Shannon-Fano tree: for every value its code as it appears in the bit
// stream (first bit in the lowest place) and the code's length.
class Tree {
 public:
  // Reads the tree's stored form at `at` in `input` (a count byte, then
  // bytes of count and bit length) for `values` values, and builds its codes
  // as the application note describes. kTruncated when the form is cut
  // short, kMalformed when it does not give a prefix code.
  Outcome read(std::string_view input, std::size_t& at, std::size_t values) {
    if (at >= input.size()) return Outcome::kTruncated;
    const std::size_t stored = static_cast<unsigned char>(input[at++]) + std::size_t{1};
    if (input.size() - at < stored) return Outcome::kTruncated;
    lengths_.clear();
    for (std::size_t i = 0; i < stored; ++i) {
      const auto byte = static_cast<unsigned char>(input[at++]);
      const std::size_t count = (byte >> 4) + 1u;
      const unsigned length = (byte & 0x0F) + 1u;
      if (values - lengths_.size() < count) return Outcome::kMalformed;
      lengths_.insert(lengths_.end(), count, static_cast<std::uint8_t>(length));
    }
    if (lengths_.size() != values || !build()) return Outcome::kMalformed;
    return Outcome::kComplete;
  }

  // The next value in `bits`, or -1 when no code matches.
  int decode(BitReader& bits) const {
    const std::uint16_t entry = table_[bits.peek(kTableBits)];
    if (entry != 0) {
      bits.skip(entry >> 8);
      return entry & 0xFF;
    }
    const std::uint32_t ahead = bits.peek(kMaxCodeLength);
    for (const std::uint16_t value : long_codes_) {
      const unsigned length = lengths_[value];
      if ((ahead & ((1u << length) - 1)) == codes_[value]) {
        bits.skip(length);
        return value;
      }
    }
    return -1;
  }

 private:
  bool build() {
    const std::size_t values = lengths_.size();
    // The lengths in ascending order, values of one length in stored order.
    std::vector<std::uint16_t> order(values);
    std::iota(order.begin(), order.end(), std::uint16_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return lengths_[a] < lengths_[b]; });
    // Codes given from the longest down, each 16 bits wide, most significant
    // bit first: the note's construction.
    codes_.assign(values, 0);
    std::uint32_t code = 0;
    std::uint32_t increment = 0;
    unsigned last_length = 0;
    for (std::size_t i = values; i-- > 0;) {
      const std::uint16_t value = order[i];
      code += increment;
      if (lengths_[value] != last_length) {
        last_length = lengths_[value];
        increment = 1u << (kMaxCodeLength - last_length);
      }
      if (code > 0xFFFF) return false;  // more codes than the lengths leave room for
      codes_[value] = reversed(code, lengths_[value]);
    }
    table_.fill(0);
    long_codes_.clear();
    for (const std::uint16_t value : order) {  // shortest first
      const unsigned length = lengths_[value];
      if (length > kTableBits) {
        long_codes_.push_back(value);
        continue;
      }
      for (std::uint32_t at = codes_[value]; at < table_.size(); at += 1u << length) {
        if (table_[at] == 0) table_[at] = static_cast<std::uint16_t>(length << 8 | value);
      }
    }
    return true;
  }

  // The top `length` bits of the 16-bit `code`, first bit lowest.
  static std::uint16_t reversed(std::uint32_t code, unsigned length) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i) out |= (code >> (15 - i) & 1u) << i;
    return static_cast<std::uint16_t>(out);
  }

  std::vector<std::uint8_t> lengths_;
  std::vector<std::uint16_t> codes_;
  // For each kTableBits-bit look-ahead: the code's length << 8 | its value,
  // or 0 when no code of up to kTableBits bits matches it.
  std::array<std::uint16_t, 1u << kTableBits> table_{};
  std::vector<std::uint16_t> long_codes_;  // values whose codes are longer, shortest first
};

// The stored trees at the start of `input` (the literals' only when the
// settings say there is one), read from `at` on.
Outcome read_trees(std::string_view input, const ImplodeSettings& settings, Tree& literals,
                   Tree& lengths, Tree& distances, std::size_t& at) {
  struct Stored {
    Tree* tree;
    std::size_t values;
  };
  for (const Stored stored :
       {Stored{&literals, 256}, Stored{&lengths, 64}, Stored{&distances, 64}}) {
    if (stored.tree == &literals && !settings.literal_tree) continue;
    const Outcome outcome = stored.tree->read(input, at, stored.values);
    if (outcome != Outcome::kComplete) return outcome;
  }
  return Outcome::kComplete;
}

// Writes the match of `length` bytes from `distance` back at `next` (the
// output begins at `begin`; before it the dictionary holds zeros) and
// returns the end of what it wrote.
char* copy_match(char* begin, char* next, std::size_t length, std::size_t distance) {
  const std::size_t written = static_cast<std::size_t>(next - begin);
  if (distance > written) {
    const std::size_t zeros = std::min(length, distance - written);
    std::fill_n(next, zeros, '\0');
    next += zeros;
    length -= zeros;
  }
  const char* from = next - distance;
  if (distance >= length) {
    std::copy_n(from, length, next);
    return next + length;
  }
  for (char* stop = next + length; next != stop;) *next++ = *from++;
  return next;
}

// A literal: through `literals` when there is that tree, else eight bits.
int read_literal(BitReader& bits, Tree* literals) {
  return literals != nullptr ? literals->decode(bits) : static_cast<int>(bits.read(8));
}

// The outcome of a decoding that stopped, `full` when it made every byte:
// `finished`, else malformed if it met malformed data, else truncated.
Outcome ending(bool full, Outcome finished, Outcome met) {
  if (full) return finished;
  return met == Outcome::kMalformed ? Outcome::kMalformed : Outcome::kTruncated;
}

}  // namespace

Unpacked explode(std::string_view input, std::size_t size, ImplodeSettings settings,
                 std::size_t cap) {
  Unpacked result;
  const std::size_t limit = std::min(size, cap);
  const Outcome finished = size > cap ? Outcome::kCapped : Outcome::kComplete;

  Tree literals;
  Tree lengths;
  Tree distances;
  std::size_t at = 0;
  result.outcome = read_trees(input, settings, literals, lengths, distances, at);
  if (result.outcome != Outcome::kComplete) return result;

  const unsigned low_distance_bits = settings.large_window ? 7 : 6;
  const std::size_t minimum_match = settings.literal_tree ? 3 : 2;
  BitReader bits(input.substr(at));
  std::string& out = result.bytes;
  out.resize(limit);
  char* const begin = out.data();
  char* const end = begin + limit;
  char* next = begin;
  while (next != end) {
    // Every field of the next literal or match is read before any of it is
    // written, so nothing made of bits past the end comes out.
    if (bits.read(1) != 0) {
      const int literal = read_literal(bits, settings.literal_tree ? &literals : nullptr);
      if (bits.overrun()) break;
      if (literal < 0) {
        result.outcome = Outcome::kMalformed;
        break;
      }
      *next++ = static_cast<char>(literal);
      continue;
    }
    const std::size_t low = bits.read(low_distance_bits);
    const int high = distances.decode(bits);
    const int length_code = high < 0 ? -1 : lengths.decode(bits);
    std::size_t length = static_cast<std::size_t>(length_code);
    if (length_code == 63) length += bits.read(8);
    if (bits.overrun()) break;
    if (length_code < 0) {
      result.outcome = Outcome::kMalformed;
      break;
    }
    length = std::min(length + minimum_match, static_cast<std::size_t>(end - next));
    const std::size_t distance = (static_cast<std::size_t>(high) << low_distance_bits | low) + 1;
    next = copy_match(begin, next, length, distance);
  }
  result.outcome = ending(next == end, finished, result.outcome);
  out.resize(static_cast<std::size_t>(next - begin));
  return result;
}

}  // namespace quorvine::unpack
