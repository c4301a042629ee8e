// ZIP method 6, "imploded", as PKZIP 1.x wrote it: a sliding dictionary of
// 4 or 8 KiB whose output is coded with two or three Shannon-Fano trees
// stored at the start of the data. Pure: bytes in, bytes out.
#ifndef QUORVINE_UNPACK_EXPLODE_H_
#define QUORVINE_UNPACK_EXPLODE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "unpack/unpacked.h"

namespace quorvine::unpack {

// The entry's general purpose flags tell how it was imploded.
struct ImplodeSettings {
  bool large_window = false;  // flag bit 1: an 8 KiB dictionary instead of 4 KiB
  bool literal_tree = false;  // flag bit 2: three trees, literals coded too

  static ImplodeSettings from_flags(std::uint16_t flags) {
    return {(flags & 0x2) != 0, (flags & 0x4) != 0};
  }
};

// Decodes the entry's compressed bytes `input` into at most `size` bytes (its
// declared uncompressed size) and never more than `cap`.
Unpacked explode(std::string_view input, std::size_t size, ImplodeSettings settings,
                 std::size_t cap = kDefaultCap);

}  // namespace quorvine::unpack

#endif  // QUORVINE_UNPACK_EXPLODE_H_
