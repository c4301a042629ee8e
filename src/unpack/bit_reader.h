// Bits read least significant first from a byte string, as both old ZIP
// methods store them. Past the end the reader yields zero bits and counts
// them, so a decoder can peek ahead freely and learn afterwards whether it
// used bits that were not there.
#ifndef QUORVINE_UNPACK_BIT_READER_H_
#define QUORVINE_UNPACK_BIT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvine::unpack {

class BitReader {
 public:
  explicit BitReader(std::string_view bytes)
      : next_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(next_ + bytes.size()) {}

  // The next `count` bits (at most 32) without using them.
  std::uint32_t peek(unsigned count) {
    if (held_ < count) refill();
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
  }
  void skip(unsigned count) {
    if (held_ < count) refill();
    bits_ >>= count;
    held_ -= count;
  }
  std::uint32_t read(unsigned count) {
    const std::uint32_t value = peek(count);
    skip(count);
    return value;
  }
  // True once a bit past the end of the input has been used.
  bool overrun() const { return padding_ > held_; }

 private:
  void refill() {
    if (end_ - next_ >= 8) {  // whole bytes up to 63 bits at once
      std::uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = word << 8 | next_[i];
      bits_ |= word << held_;
      const unsigned taken = (63 - held_) / 8;
      next_ += taken;
      held_ += taken * 8;
      return;
    }
    while (held_ <= 56) {
      std::uint64_t byte = 0;
      if (next_ != end_) {
        byte = *next_++;
      } else {
        padding_ += 8;
      }
      bits_ |= byte << held_;
      held_ += 8;
    }
  }

  const unsigned char* next_;
  const unsigned char* end_;
  std::uint64_t bits_ = 0;
  unsigned held_ = 0;          // bits in bits_
  std::uint64_t padding_ = 0;  // zero bits added past the end (the last held_ bits hold them)
};

}  // namespace quorvine::unpack

#endif  // QUORVINE_UNPACK_BIT_READER_H_
