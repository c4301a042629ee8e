// The implode decoder over arbitrary bytes: the first byte gives the flags
// (bits 1 and 2), the next two the declared size (up to 65,535 with a cap of
// 40,000, so both ends are met), the rest is the stream. unpack_check.h says
// what must hold.
#include <cstdint>
#include <string_view>

#include "unpack/explode.h"
#include "unpack_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto settings = quorvine::unpack::ImplodeSettings::from_flags(data[0]);
  const std::size_t declared = data[1] | std::size_t{data[2]} << 8;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);
  quorvine::fuzz::check_decoder(
      [&](std::size_t want, std::size_t cap) {
        return quorvine::unpack::explode(stream, want, settings, cap);
      },
      declared, 40000);
  return 0;
}
