// ZIP method 1, "shrunk", as PKZIP 1.x wrote it: LZW with codes of 9 to 13
// bits whose size the encoder raises, and a partial clearing of the table
// that frees its leaves. Pure: bytes in, bytes out.
#ifndef QUORVINE_UNPACK_UNSHRINK_H_
#define QUORVINE_UNPACK_UNSHRINK_H_

#include <cstddef>
#include <string_view>

#include "unpack/unpacked.h"

namespace quorvine::unpack {

// Decodes the entry's compressed bytes `input` into at most `size` bytes (its
// declared uncompressed size) and never more than `cap`.
Unpacked unshrink(std::string_view input, std::size_t size, std::size_t cap = kDefaultCap);

}  // namespace quorvine::unpack

#endif  // QUORVINE_UNPACK_UNSHRINK_H_
