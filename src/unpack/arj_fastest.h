// ARJ's method 4, "compressed fastest": LZSS whose literals, match lengths
// and distances are written with fixed codes, no code tables in the data.
// Pure: bytes in, bytes out.
//
// The layout follows the public descriptions of the format: the article
// "ARJ compression method 4" (Entropymine, 2022) for the scheme and its
// history of at most 15,872 bytes, and, where the article stops, the
// bitstream as the MIT-licensed Deark documents it in its ARJ module. Bits
// are read most significant first. Each item begins with a length prefix:
// up to seven 1 bits, ended by a 0 unless there are seven. No 1 bits is a
// literal, its eight bits following. Otherwise the prefix's count k of 1
// bits is followed by k bits v, and the match is 2^k + v + 1 bytes long; its
// distance is coded the same way with up to four 1 bits, a count j, then
// 9 + j bits w, the distance being 2^(9+j) - 511 + w. The data ends with
// the member's declared size.
#ifndef QUORVINE_UNPACK_ARJ_FASTEST_H_
#define QUORVINE_UNPACK_ARJ_FASTEST_H_

#include <cstddef>
#include <string_view>

#include "unpack/unpacked.h"

namespace quorvine::unpack {

// The farthest back a match of method 4 can reach.
inline constexpr std::size_t kArjFastestHistory = 15872;

// Decodes the member's compressed bytes `input` into at most `size` bytes
// (its declared original size) and never more than `cap`.
Unpacked arj_fastest(std::string_view input, std::size_t size, std::size_t cap = kDefaultCap);

}  // namespace quorvine::unpack

#endif  // QUORVINE_UNPACK_ARJ_FASTEST_H_
