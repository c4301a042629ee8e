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
  // Eight bytes at a time: copied whole up to the first space that follows a
  // space, where the rest of that run of spaces is dropped.
  if constexpr (std::endian::native == std::endian::little) {
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, sizeof word);
      const std::uint64_t spaces = space_bits(word);
      const std::uint64_t doubled = spaces & ((spaces << 8) | (before == ' ' ? 0x80u : 0u));
      std::memcpy(out, in, sizeof word);
      if (doubled == 0) {
        in += 8;
        out += 8;
        before = in[-1];
        continue;
      }
      const auto kept = static_cast<std::size_t>(std::countr_zero(doubled)) / 8;
      in += kept;
      out += kept;
      while (in < end && *in == ' ') ++in;
      before = ' ';
    }
  }
  for (; in < end; ++in) {
    const char byte = *in;
    if (byte == ' ' && before == ' ') continue;
    *out++ = byte;
    before = byte;
  }
  collapsed.resize(static_cast<std::size_t>(out - collapsed.data()));
  return collapsed;
}

}  // namespace quorvine::clean
