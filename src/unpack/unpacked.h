// What a decoder of the old ZIP methods gives back: the bytes it produced and
// how it stopped.
//
// Every decoder here works on bytes from an uploader. It produces at most
// `size` bytes (the entry's declared size) and never more than `cap`
// (kDefaultCap unless told), whatever the input says, and reports input it
// cannot decode as an outcome, never by reading or writing out of bounds.
#ifndef QUORVINE_UNPACK_UNPACKED_H_
#define QUORVINE_UNPACK_UNPACKED_H_

#include <cstddef>
#include <string>

namespace quorvine::unpack {

// The most any decoder produces unless told otherwise.
inline constexpr std::size_t kDefaultCap = 65536;

enum class Outcome {
  kComplete,   // `size` bytes produced
  kCapped,     // `size` is more than the cap: the cap's worth produced, then stopped
  kTruncated,  // the input ended first
  kMalformed,  // the input holds something no encoder writes
};

struct Unpacked {
  std::string bytes;  // what was produced before it stopped
  Outcome outcome = Outcome::kMalformed;
  bool complete() const { return outcome == Outcome::kComplete; }
};

}  // namespace quorvine::unpack

#endif  // QUORVINE_UNPACK_UNPACKED_H_
