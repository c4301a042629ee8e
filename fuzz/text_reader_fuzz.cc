// The field reader, the line reader and the end test over arbitrary bytes.
// The first byte chooses which reader takes each value. Invariants: every
// read either fails with a RunError or returns at most 32766 bytes with no
// NUL in it (and, from the line reader, no CR or LF: each ends a line), and
// the loop always reaches the end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/text_reader.h"

using quorvine::RunError;
using quorvine::Site;
using quorvine::files::ByteSource;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t pos = 0;
  const std::size_t chunk = 1 + choice % 7;  // odd refill sizes cross values
  ByteSource source([&](char* buffer, std::size_t capacity) {
    std::size_t n = std::min({capacity, chunk, bytes.size() - pos});
    std::copy_n(bytes.data() + pos, n, buffer);
    pos += n;
    return n;
  });
  std::size_t reads = 0;
  try {
    while (!quorvine::files::at_end(source)) {
      bool lines = (choice >> (reads % 8)) & 1;
      std::string value = lines ? quorvine::files::read_line(source, Site{})
                                : quorvine::files::read_field(source, Site{});
      if (value.size() > quorvine::files::kMaxCollected) std::abort();
      if (value.find('\0') != std::string::npos) std::abort();
      if (lines && value.find_first_of("\r\n") != std::string::npos) std::abort();
      if (++reads > bytes.size() + 1) std::abort();  // no read may consume nothing
    }
  } catch (const RunError& error) {
    if (error.number != quorvine::kInputPastEnd && error.number != quorvine::kIllegalFunctionCall) {
      std::abort();
    }
  }
  return 0;
}
