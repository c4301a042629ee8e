// The little-endian fields and the record signatures of archive headers,
// read from bytes an uploader wrote. The caller checks every length first.
#ifndef QUORVINE_ARCHIVE_BYTE_FIELDS_H_
#define QUORVINE_ARCHIVE_BYTE_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvine::archive {

// The unsigned little-endian number of `width` (at most 8) bytes at `at`.
inline std::uint64_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// True when the ZIP record signature "PK" kind_a kind_b stands at `at`.
inline bool has_zip_signature(std::string_view bytes, std::size_t at, char kind_a, char kind_b) {
  return bytes.size() >= at + 4 && bytes[at] == 'P' && bytes[at + 1] == 'K' &&
         bytes[at + 2] == kind_a && bytes[at + 3] == kind_b;
}

// The sizes of the ZIP end records, each up to its variable part.
inline constexpr std::size_t kZipEndSize = 22;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZip64EndSize = 56;

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_BYTE_FIELDS_H_
