// An LHA archive's member headers read straight from their bytes, and the
// header of a stored member written in place of one. Pure functions.
//
// Three header levels are read. Each member is a header followed by its
// compressed data:
//   level 0: a header of at most 257 bytes, covered by an 8-bit checksum;
//   level 1: the same base header (its size field names the compressed data
//            plus the extended headers that follow the base), then a chain of
//            extended headers;
//   level 2: one header of up to 65,535 bytes (base and extended headers),
//            covered by the CRC-16 its common extended header holds.
// A level-1 header with a common extended header is covered by that CRC too.
// The archive comes from an uploader: a header whose lengths do not hold
// together, or whose checksum or CRC is wrong, is no header.
#ifndef QUORVINE_ARCHIVE_LHA_HEADER_H_
#define QUORVINE_ARCHIVE_LHA_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvine::archive::lha {

// The CRC-16 the format uses (polynomial 0xA001, reflected, from `crc`).
std::uint16_t crc16(std::string_view bytes, std::uint16_t crc = 0);

// The longest header read: a level-2 header's size field, or a level-1 base
// header with extended headers of up to 64 KiB.
inline constexpr std::size_t kMaxHeaderSize = 65536 + 257;

// One member as its header describes it.
struct Member {
  int level = 0;
  std::string method;  // five bytes, "-lh5-"
  // The header's own length (base and extended headers) and the compressed
  // data's that follows it.
  std::size_t header_length = 0;
  std::uint64_t data_length = 0;
  std::uint64_t original_length = 0;
  std::uint16_t data_crc = 0;
  std::uint8_t os = 0;  // 0 when the header has no OS byte (level 0)
  // The path as stored: a directory extended header's folders (0xFF turned
  // into '/') before the name; a level 0 or 1 name field up to its first NUL
  // (what follows is the Amiga file note).
  std::string path;
  // The Unix mode, when an extended header holds one; 0 otherwise.
  std::uint16_t unix_mode = 0;
  // Where the data CRC, and the common extended header's CRC, stand in the
  // header (the latter 0 when there is none).
  std::size_t data_crc_field = 0;
  std::size_t header_crc_field = 0;
  std::size_t base_length = 0;  // level 0 and 1: the checksummed base header
};

// What stands at the start of `bytes`.
enum class HeaderStatus {
  kMember,   // a valid header
  kEnd,      // the end mark (a zero byte), or nothing at all
  kShort,    // a header that `bytes` does not hold whole: read `needed` bytes
  kInvalid,  // looks like a header (a method at offset 2) but is not a valid one
  kNone,     // no header
};
struct HeaderRead {
  HeaderStatus status = HeaderStatus::kNone;
  Member member;
  std::size_t needed = 0;
};
HeaderRead parse_header(std::string_view bytes);

// True when `method` (five bytes) is "-lh?-" or "-lz?-".
bool is_method_name(std::string_view method);

// The header of a stored ("-lh0-") member holding `text`, made from
// `header` (the old member's header bytes, `member` what parse_header made of
// them): the same level, name field, time stamp, attributes, OS byte and
// extended headers, with the method, the sizes, the data CRC, the checksum
// and the common CRC made right for `text`. Nothing when `text` is too long
// for the header's size fields.
std::optional<std::string> stored_header(std::string_view header, const Member& member,
                                         std::string_view text);

}  // namespace quorvine::archive::lha

#endif  // QUORVINE_ARCHIVE_LHA_HEADER_H_
