// What both decoders' fuzz targets hold them to, whatever the bytes: no more
// than the declared size or the cap comes out, the outcome says which one
// stopped it, and a decoder is a function of its input: a smaller size or
// cap gives the first bytes of what a larger one gives, and asking again
// gives the same.
#ifndef QUORVINE_FUZZ_UNPACK_CHECK_H_
#define QUORVINE_FUZZ_UNPACK_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "unpack/unpacked.h"

namespace quorvine::fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "unpack fuzz: %s\n", what);
  std::abort();
}

// `decode(size, cap)` decodes the fuzzer's stream.
inline void check_decoder(const std::function<unpack::Unpacked(std::size_t, std::size_t)>& decode,
                          std::size_t size, std::size_t cap) {
  using unpack::Outcome;
  const unpack::Unpacked got = decode(size, cap);
  check(got.bytes.size() <= size && got.bytes.size() <= cap, "more than the size or the cap");
  switch (got.outcome) {
    case Outcome::kComplete:
      check(got.bytes.size() == size, "complete, but short of the size");
      break;
    case Outcome::kCapped:
      check(size > cap && got.bytes.size() == cap, "capped, but not at the cap");
      break;
    case Outcome::kTruncated:
    case Outcome::kMalformed:
      // Stopped short, or (the implode trees) before anything.
      check((got.bytes.size() < size && got.bytes.size() < cap) || got.bytes.empty(),
            "stopped, but at the end");
      break;
  }
  const unpack::Unpacked again = decode(size, cap);
  check(again.bytes == got.bytes && again.outcome == got.outcome, "a second decode differs");
  if (got.bytes.empty()) return;
  const std::size_t half = got.bytes.size() / 2;
  const unpack::Unpacked smaller = decode(half, cap);
  check(smaller.outcome == Outcome::kComplete && smaller.bytes == got.bytes.substr(0, half),
        "a smaller size does not give the first bytes");
  const unpack::Unpacked capped = decode(size, half);
  check(capped.bytes == got.bytes.substr(0, capped.bytes.size()), "a smaller cap gives others");
  check(capped.outcome == Outcome::kCapped && capped.bytes.size() == half,
        "a smaller cap does not stop at the cap");
}

}  // namespace quorvine::fuzz

#endif  // QUORVINE_FUZZ_UNPACK_CHECK_H_
