// The sizes of the types that cross into the C libraries the program takes
// from Debian's own packages as they are (liblhasa, liblzma, zlib, libbz2,
// and the C++ runtime), as the translation unit that includes this header
// sees them.
// A 32-bit build compiles the program with 64-bit file offsets and times
// while Debian compiled these libraries without: a type whose size the two
// settings change would be read one way by the program and another by the
// library. abi_boundary_probe prints the sizes as those libraries were
// built; the boundary test compares them with its own.
#ifndef QUORVINE_TESTS_ABI_BOUNDARY_H_
#define QUORVINE_TESTS_ABI_BOUNDARY_H_

#include <bzlib.h>
#include <lhasa.h>
#include <lzma.h>
#include <zlib.h>

#include <cstddef>
#include <ios>
#include <string>

namespace quorvine::test {

// One line "LIBRARY TYPE SIZE" for each type.
inline std::string boundary_sizes() {
  struct Size {
    const char* name;
    std::size_t size;
  };
  // zlib names its functions of a z_off_t (gzseek, crc32_combine...) by
  // their 64-bit forms when offsets are 64 bits, so z_off64_t is what
  // crosses there.
  const Size sizes[] = {
      {"liblhasa size_t", sizeof(std::size_t)},
      {"liblhasa LHAFileHeader", sizeof(LHAFileHeader)},
      {"liblhasa LHAInputStreamType", sizeof(LHAInputStreamType)},
      {"liblhasa LHADecoderCallback", sizeof(LHADecoderCallback)},
      {"zlib z_stream", sizeof(z_stream)},
      {"zlib gz_header", sizeof(gz_header)},
      {"zlib z_off64_t", sizeof(z_off64_t)},
      {"zlib uLong", sizeof(uLong)},
      {"libbz2 bz_stream", sizeof(bz_stream)},
      {"liblzma lzma_stream", sizeof(lzma_stream)},
      {"liblzma lzma_filter", sizeof(lzma_filter)},
      {"libstdc++ std::streamoff", sizeof(std::streamoff)},
      {"libstdc++ std::streampos", sizeof(std::streampos)},
  };
  std::string lines;
  for (const Size& s : sizes) lines += std::string(s.name) + " " + std::to_string(s.size) + "\n";
  return lines;
}

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_ABI_BOUNDARY_H_
