// ARJ's method-4 decoder over arbitrary bytes: the first two bytes give the
// declared size (up to 65,535 with a cap of 40,000, so both ends are met),
// the rest is the stream. unpack_check.h says what must hold.
#include <cstdint>
#include <string_view>

#include "unpack/arj_fastest.h"
#include "unpack_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t declared = data[0] | std::size_t{data[1]} << 8;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  quorvine::fuzz::check_decoder(
      [&](std::size_t want, std::size_t cap) {
        return quorvine::unpack::arj_fastest(stream, want, cap);
      },
      declared, 40000);
  return 0;
}
