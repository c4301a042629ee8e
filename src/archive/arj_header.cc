#include "archive/arj_header.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "archive/byte_fields.h"

namespace quorvine::archive::arj {
namespace {

constexpr std::string_view kId("\x60\xEA", 2);

// Where the fixed fields stand in the basic header.
constexpr std::size_t kFlagsAt = 4;
constexpr std::size_t kMethodAt = 5;
constexpr std::size_t kFileTypeAt = 6;
constexpr std::size_t kCompressedAt = 12;
constexpr std::size_t kOriginalAt = 16;
constexpr std::size_t kCrcAt = 20;
// The later versions' original size that counts every volume's part.
constexpr std::size_t kWholeOriginalAt = 42;

void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

HeaderRead status(HeaderStatus s, std::size_t needed = 0) {
  HeaderRead read;
  read.status = s;
  read.needed = needed;
  return read;
}

// The fixed fields, the name and the comment of a basic header whose CRC
// is right. False when they do not hold together.
bool read_basic(std::string_view basic, Header& h) {
  h.first_size = static_cast<std::uint8_t>(basic[0]);
  if (h.first_size < kMinFirstSize || h.first_size > basic.size()) return false;
  h.version = static_cast<std::uint8_t>(basic[1]);
  h.os = static_cast<std::uint8_t>(basic[3]);
  h.flags = static_cast<std::uint8_t>(basic[kFlagsAt]);
  h.method = static_cast<std::uint8_t>(basic[kMethodAt]);
  h.file_type = static_cast<std::uint8_t>(basic[kFileTypeAt]);
  h.modified = static_cast<std::uint32_t>(little(basic, 8, 4));
  h.compressed = static_cast<std::uint32_t>(little(basic, kCompressedAt, 4));
  h.original = static_cast<std::uint32_t>(little(basic, kOriginalAt, 4));
  h.crc = static_cast<std::uint32_t>(little(basic, kCrcAt, 4));
  h.envelope_position = h.crc;
  h.access_mode = static_cast<std::uint16_t>(little(basic, 26, 2));
  h.envelope_length = h.access_mode;
  h.first_chapter = static_cast<std::uint8_t>(basic[28]);
  h.last_chapter = static_cast<std::uint8_t>(basic[29]);
  h.name_field = h.first_size;
  const std::size_t name_end = basic.find('\0', h.name_field);
  if (name_end == std::string_view::npos) return false;
  const std::size_t comment_end = basic.find('\0', name_end + 1);
  if (comment_end == std::string_view::npos) return false;
  h.name = std::string(basic.substr(h.name_field, name_end - h.name_field));
  h.comment = std::string(basic.substr(name_end + 1, comment_end - name_end - 1));
  return true;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes a length of at most UINT_MAX at once.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

HeaderRead parse_header(std::string_view bytes) {
  if (bytes.size() < 2)
    return status(bytes.empty() ? HeaderStatus::kNone : HeaderStatus::kShort, 2);
  if (bytes.substr(0, 2) != kId) return status(HeaderStatus::kNone);
  if (bytes.size() < 4) return status(HeaderStatus::kShort, 4);
  const std::size_t basic_size = static_cast<std::size_t>(little(bytes, 2, 2));
  if (basic_size == 0) return status(HeaderStatus::kEnd);
  if (basic_size > kMaxBasicSize || basic_size < kMinFirstSize) {
    return status(HeaderStatus::kInvalid);
  }
  std::size_t at = 4 + basic_size + 4;
  if (bytes.size() < at) return status(HeaderStatus::kShort, at);
  const std::string_view basic = bytes.substr(4, basic_size);
  if (crc32(basic) != little(bytes, 4 + basic_size, 4)) return status(HeaderStatus::kInvalid);
  HeaderRead read;
  read.header.basic_size = basic_size;
  if (!read_basic(basic, read.header)) return status(HeaderStatus::kInvalid);
  // The extended headers, each covered by its own CRC, up to a size of 0.
  for (;;) {
    if (bytes.size() < at + 2) return status(HeaderStatus::kShort, at + 2);
    const std::size_t size = static_cast<std::size_t>(little(bytes, at, 2));
    at += 2;
    if (size == 0) break;
    if (at + size + 4 > kMaxHeaderSize) return status(HeaderStatus::kInvalid);
    if (bytes.size() < at + size + 4) return status(HeaderStatus::kShort, at + size + 4);
    if (crc32(bytes.substr(at, size)) != little(bytes, at + size, 4)) {
      return status(HeaderStatus::kInvalid);
    }
    at += size + 4;
  }
  read.status = HeaderStatus::kHeader;
  read.header.length = at;
  return read;
}

std::optional<std::string> stored_header(std::string_view bytes, const Header& header,
                                         std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  if (bytes.size() < header.length || header.length < 4 + header.basic_size + 4) {
    return std::nullopt;
  }
  const auto size = static_cast<std::uint32_t>(text.size());
  std::string basic(bytes.substr(4, header.basic_size));
  basic[kMethodAt] = 0;
  basic[kFileTypeAt] = static_cast<char>(kBinary);
  put_le32(basic, kCompressedAt, size);
  put_le32(basic, kOriginalAt, size);
  put_le32(basic, kCrcAt, crc32(text));
  if (header.first_size >= kWholeOriginalAt + 4 && little(basic, kWholeOriginalAt, 4) != 0) {
    put_le32(basic, kWholeOriginalAt, size);
  }
  std::string out(bytes.substr(0, 4));
  out += basic;
  out.append(4, '\0');
  put_le32(out, 4 + basic.size(), crc32(basic));
  out += bytes.substr(4 + header.basic_size + 4, header.length - (4 + header.basic_size + 4));
  return out;
}

}  // namespace quorvine::archive::arj
