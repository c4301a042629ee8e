// An ARJ archive's headers read straight from their bytes, and the header of
// a stored member written in place of one. Pure functions.
//
// Every header, the archive's main header and each member's local header
// alike, is laid out the same way:
//   60 EA, the basic header's size (at most 2,600; 0 marks the archive's end),
//   the basic header, its CRC-32,
//   extended headers, each its size, its bytes and their CRC-32, ended by a
//   size of 0.
// The basic header begins with fixed fields (its first byte says how many),
// then the name and the comment, each ended by a NUL. A local header is
// followed by its member's compressed data.
// The archive comes from an uploader: a header whose lengths do not hold
// together, or whose CRC is wrong, is no header.
#ifndef QUORVINE_ARCHIVE_ARJ_HEADER_H_
#define QUORVINE_ARCHIVE_ARJ_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvine::archive::arj {

// The CRC-32 of `bytes` (zlib's, the one the format uses).
std::uint32_t crc32(std::string_view bytes);

inline constexpr std::size_t kMaxBasicSize = 2600;
// The longest header read, extended headers included.
inline constexpr std::size_t kMaxHeaderSize = 4 + kMaxBasicSize + 4 + 65536;
// The fixed fields every basic header holds.
inline constexpr std::size_t kMinFirstSize = 30;

// The flags byte.
inline constexpr std::uint8_t kGarbled = 0x01;
inline constexpr std::uint8_t kVolume = 0x04;   // continued in the next volume
inline constexpr std::uint8_t kExtFile = 0x08;  // continued from the last one
inline constexpr std::uint8_t kSecured = 0x40;  // main header: a secured archive

// The file types.
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kText = 1;
inline constexpr std::uint8_t kDirectoryType = 3;
inline constexpr std::uint8_t kVolumeLabel = 4;
inline constexpr std::uint8_t kChapterLabel = 5;

// The host systems whose access mode is a Unix mode rather than DOS
// attributes.
inline constexpr std::uint8_t kUnixHost = 2;

// One header as its bytes say. The fields at the same place mean different
// things in the main header and in a local one; both readings are given.
struct Header {
  std::size_t length = 0;      // the whole header, extended headers included
  std::size_t basic_size = 0;  // the basic header's size field
  std::uint8_t first_size = 0;
  std::uint8_t version = 0;
  std::uint8_t os = 0;
  std::uint8_t flags = 0;
  std::uint8_t method = 0;  // a local header's compression method
  std::uint8_t file_type = 0;
  std::uint32_t modified = 0;  // a DOS time stamp
  std::uint32_t compressed = 0;
  std::uint32_t original = 0;
  std::uint32_t crc = 0;  // the original data's CRC-32
  std::uint16_t access_mode = 0;
  // A local header's chapter range; the main header's last chapter is
  // `last_chapter` too.
  std::uint8_t first_chapter = 0;
  std::uint8_t last_chapter = 0;
  // The main header's security envelope: where it begins and how long it is
  // (the fields a local header uses for the CRC and the access mode).
  std::uint32_t envelope_position = 0;
  std::uint16_t envelope_length = 0;
  std::string name;
  std::string comment;
  std::size_t name_field = 0;  // where the name begins in the basic header
};

// What stands at the start of `bytes`.
enum class HeaderStatus {
  kHeader,   // a valid header
  kEnd,      // the end header (a basic size of 0)
  kShort,    // a header that `bytes` does not hold whole: read `needed` bytes
  kInvalid,  // 60 EA, but no valid header
  kNone,     // no 60 EA
};
struct HeaderRead {
  HeaderStatus status = HeaderStatus::kNone;
  Header header;
  std::size_t needed = 0;
};
HeaderRead parse_header(std::string_view bytes);

// The length of the end header (60 EA 00 00).
inline constexpr std::size_t kEndLength = 4;

// The header of a stored (method 0, binary) member holding `text`, made from
// `bytes` (the old member's whole header, `header` what parse_header made of
// it): the same fixed fields, name, time stamps, attributes, comment and
// extended headers, with the method, the file type, the sizes (the later
// versions' second original-size field too, where it is set), the CRC and
// the basic header's CRC made right for `text`. Nothing when `text` is too
// long for the size fields.
std::optional<std::string> stored_header(std::string_view bytes, const Header& header,
                                         std::string_view text);

}  // namespace quorvine::archive::arj

#endif  // QUORVINE_ARCHIVE_ARJ_HEADER_H_
