#include "unpack/arj_fastest.h"

#include <algorithm>
#include <cstdint>

namespace quorvine::unpack {
namespace {

// Bits taken most significant first. Past the end it yields zero bits and
// remembers that it did.
class HighFirstBits {
 public:
  explicit HighFirstBits(std::string_view bytes) : bytes_(bytes) {}

  unsigned bit() {
    const std::size_t byte = position_ / 8;
    if (byte >= bytes_.size()) {
      overrun_ = true;
      return 0;
    }
    const unsigned value = static_cast<unsigned char>(bytes_[byte]) >> (7 - position_ % 8) & 1u;
    ++position_;
    return value;
  }
  std::uint32_t bits(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  // The number of 1 bits before the first 0, reading no more than `most`
  // bits (the 0 is not read when there are `most` ones).
  unsigned ones(unsigned most) {
    unsigned count = 0;
    while (count < most && bit() == 1) ++count;
    return count;
  }
  bool overrun() const { return overrun_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  bool overrun_ = false;
};

constexpr unsigned kMostLengthOnes = 7;
constexpr unsigned kMostDistanceOnes = 4;
constexpr unsigned kDistanceBits = 9;

}  // namespace

Unpacked arj_fastest(std::string_view input, std::size_t size, std::size_t cap) {
  Unpacked out;
  const std::size_t limit = std::min(size, cap);
  out.bytes.reserve(limit);
  HighFirstBits in(input);
  while (out.bytes.size() < limit) {
    const unsigned length_ones = in.ones(kMostLengthOnes);
    if (length_ones == 0) {
      const auto literal = static_cast<char>(in.bits(8));
      if (in.overrun()) break;
      out.bytes += literal;
      continue;
    }
    const std::size_t length = (std::size_t{1} << length_ones) + in.bits(length_ones) + 1;
    const unsigned distance_ones = in.ones(kMostDistanceOnes);
    const unsigned width = kDistanceBits + distance_ones;
    const std::size_t distance = (std::size_t{1} << width) - 511 + in.bits(width);
    if (in.overrun()) break;
    if (distance > out.bytes.size()) {
      out.outcome = Outcome::kMalformed;
      return out;
    }
    // A match may overlap what it writes: copied a byte at a time.
    const std::size_t from = out.bytes.size() - distance;
    const std::size_t take = std::min(length, limit - out.bytes.size());
    for (std::size_t i = 0; i < take; ++i) out.bytes += out.bytes[from + i];
  }
  if (out.bytes.size() == size) {
    out.outcome = Outcome::kComplete;
  } else if (out.bytes.size() == limit && size > cap) {
    out.outcome = Outcome::kCapped;
  } else {
    out.outcome = Outcome::kTruncated;
  }
  return out;
}

}  // namespace quorvine::unpack
