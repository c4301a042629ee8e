#include "clean/window_set.h"

#include <cstring>

namespace quorvine::clean {
namespace {

// About 16 bits per window keeps the set sparse (a 32 KB text fills some 6%
// of 2^19 bits), so a line of a few windows that the text lacks is almost
// always ruled out by its first probe or two.
constexpr int kMinBits = 12;
constexpr int kMaxBits = 20;

int bits_for(std::size_t text_size) {
  int bits = kMinBits;
  while (bits < kMaxBits && (std::size_t{1} << bits) < text_size * 16) ++bits;
  return bits;
}

}  // namespace

WindowSet::WindowSet(std::string_view text) {
  const int bits = bits_for(text.size());
  shift_ = 32 - bits;
  bits_.assign((std::size_t{1} << bits) / 64, 0);
  for (std::size_t i = 0; i + kWindow <= text.size(); ++i) add(text.data() + i);
}

std::size_t WindowSet::slot_of(const char* window) const {
  std::uint32_t word;
  std::memcpy(&word, window, sizeof word);
  return static_cast<std::uint32_t>(word * 0x9E3779B1u) >> shift_;
}

bool WindowSet::may_contain(std::string_view pattern) const {
  if (pattern.size() < kWindow) return true;
  // The last window first: lines of one family often share their opening
  // bytes ("Call ", "--"), less often their ends.
  const std::size_t last = pattern.size() - kWindow;
  if (!has(pattern.data() + last)) return false;
  for (std::size_t i = 0; i < last; ++i) {
    if (!has(pattern.data() + i)) return false;
  }
  return true;
}

}  // namespace quorvine::clean
