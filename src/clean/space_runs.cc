#include "clean/space_runs.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvine::clean {
namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kSpaces = 0x2020202020202020ull;

// The high bit of each byte of `word` that is a space, exactly.
std::uint64_t space_bits(std::uint64_t word) {
  const std::uint64_t x = word ^ kSpaces;  // a space becomes 0
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

std::string collapse_space_runs(std::string_view text) {
  std::string collapsed(text.size(), '\0');
  char* out = collapsed.data();
  const char* in = text.data();
  const char* const end = in + text.size();
  char before = '\0';
  // Eight bytes are copied at once when they hold no space after a space
  // (most of a description); otherwise each byte is written and the write
  // position moves on unless the byte is a space after a space.
  while (in < end) {
    const std::size_t chunk = end - in < 8 ? static_cast<std::size_t>(end - in) : 8;
    if (std::endian::native == std::endian::little && chunk == 8) {
      std::uint64_t word;
      std::memcpy(&word, in, sizeof word);
      const std::uint64_t spaces = space_bits(word);
      const std::uint64_t space_before = (spaces << 8) | (before == ' ' ? 0x80u : 0u);
      if ((spaces & space_before) == 0) {
        std::memcpy(out, in, sizeof word);
        in += 8;
        out += 8;
        before = in[-1];
        continue;
      }
    }
    for (const char* const stop = in + chunk; in < stop; ++in) {
      const char byte = *in;
      *out = byte;
      out += byte != ' ' || before != ' ';
      before = byte;
    }
  }
  collapsed.resize(static_cast<std::size_t>(out - collapsed.data()));
  return collapsed;
}

}  // namespace quorvine::clean
