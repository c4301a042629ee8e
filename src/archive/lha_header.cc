#include "archive/lha_header.h"

#include <array>

namespace quorvine::archive::lha {
namespace {

constexpr std::size_t kMethodField = 2;
constexpr std::size_t kSizeField = 7;  // compressed size (level 1: the skip size)
constexpr std::size_t kOriginalField = 11;
constexpr std::size_t kLevelField = 20;
constexpr std::size_t kNameLengthField = 21;  // levels 0 and 1
constexpr std::size_t kLevel2BaseLength = 26;
constexpr std::size_t kLevel2CrcField = 21;

constexpr std::uint8_t kCommonHeader = 0x00;
constexpr std::uint8_t kFileNameHeader = 0x01;
constexpr std::uint8_t kDirectoryHeader = 0x02;
constexpr std::uint8_t kUnixModeHeader = 0x50;

constexpr std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = make_crc_table();

std::uint8_t byte_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]);
}
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(byte_at(b, at) | byte_at(b, at + 1) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
void put16(std::string& b, std::size_t at, std::uint32_t value) {
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t value) {
  put16(b, at, value & 0xFFFF);
  put16(b, at + 2, value >> 16);
}

std::uint8_t checksum(std::string_view bytes) {
  unsigned sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// The CRC of `header` with its common CRC field taken as zero.
std::uint16_t header_crc(std::string_view header, std::size_t field) {
  std::uint16_t crc = crc16(header.substr(0, field));
  crc = crc16(std::string_view("\0\0", 2), crc);
  return crc16(header.substr(field + 2), crc);
}

std::string_view up_to_nul(std::string_view field) {
  const std::size_t nul = field.find('\0');
  return nul == std::string_view::npos ? field : field.substr(0, nul);
}

HeaderRead invalid() { return {HeaderStatus::kInvalid, {}, 0}; }
HeaderRead short_by(std::size_t needed) { return {HeaderStatus::kShort, {}, needed}; }

// The extended headers from `start`, the first of `first_size` bytes, within
// `limit` bytes of `bytes` (nothing when the chain runs past it). Fills in
// what they say of `member` and returns where the chain ends.
struct Chain {
  HeaderStatus status = HeaderStatus::kMember;
  std::size_t end = 0;
  std::size_t needed = 0;
};
Chain read_chain(std::string_view bytes, std::size_t start, std::size_t first_size,
                 std::size_t limit, Member& member, std::string& name, std::string& directory) {
  std::size_t at = start;
  std::size_t size = first_size;
  bool have_common = false;
  while (size != 0) {
    if (size < 3 || at + size > limit) return {HeaderStatus::kInvalid, 0, 0};
    if (at + size > bytes.size()) return {HeaderStatus::kShort, 0, at + size};
    const std::uint8_t type = byte_at(bytes, at);
    const std::string_view data = bytes.substr(at + 1, size - 3);
    switch (type) {
      case kCommonHeader:
        if (data.size() < 2 || have_common) return {HeaderStatus::kInvalid, 0, 0};
        have_common = true;
        member.header_crc_field = at + 1;
        break;
      case kFileNameHeader:
        name.assign(data);
        break;
      case kDirectoryHeader:
        directory.assign(data);
        break;
      case kUnixModeHeader:
        if (data.size() >= 2) member.unix_mode = u16(data, 0);
        break;
      default:
        break;
    }
    at += size;
    size = u16(bytes, at - 2);
  }
  return {HeaderStatus::kMember, at, 0};
}

std::string joined_path(std::string directory, std::string_view name) {
  for (char& c : directory) {
    if (static_cast<unsigned char>(c) == 0xFF) c = '/';
  }
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  return directory + std::string(name);
}

HeaderRead parse_level_0_or_1(std::string_view bytes, int level) {
  const std::size_t base = static_cast<std::size_t>(byte_at(bytes, 0)) + 2;
  if (bytes.size() < base) return short_by(base);
  const std::size_t name_length = byte_at(bytes, kNameLengthField);
  // Name, data CRC; level 1 also the OS byte and the first extended size.
  const std::size_t least = 22 + name_length + 2 + (level == 1 ? 3 : 0);
  if (base < least) return invalid();
  if (checksum(bytes.substr(2, base - 2)) != byte_at(bytes, 1)) return invalid();

  Member m;
  m.level = level;
  m.method.assign(bytes.substr(kMethodField, 5));
  m.base_length = base;
  m.original_length = u32(bytes, kOriginalField);
  m.data_crc_field = 22 + name_length;
  m.data_crc = u16(bytes, m.data_crc_field);
  std::string name(up_to_nul(bytes.substr(22, name_length)));
  std::string directory;
  std::uint64_t stored_size = u32(bytes, kSizeField);
  if (level == 0) {
    m.header_length = base;
    // A Unix extension after the CRC: 'U', a version byte, the time, the mode.
    const std::size_t extension = m.data_crc_field + 2;
    if (base > extension) m.os = byte_at(bytes, extension);
    if (m.os == 'U' && base >= extension + 8) m.unix_mode = u16(bytes, extension + 6);
  } else {
    m.os = byte_at(bytes, m.data_crc_field + 2);
    const Chain chain =
        read_chain(bytes, base, u16(bytes, base - 2), kMaxHeaderSize, m, name, directory);
    if (chain.status == HeaderStatus::kShort) return short_by(chain.needed);
    if (chain.status != HeaderStatus::kMember) return invalid();
    m.header_length = chain.end;
    const std::size_t extended = chain.end - base;
    if (stored_size < extended) return invalid();
    stored_size -= extended;
  }
  m.data_length = stored_size;
  m.path = joined_path(std::move(directory), name);
  if (m.header_crc_field != 0 && header_crc(bytes.substr(0, m.header_length), m.header_crc_field) !=
                                     u16(bytes, m.header_crc_field)) {
    return invalid();
  }
  return {HeaderStatus::kMember, std::move(m), 0};
}

HeaderRead parse_level_2(std::string_view bytes) {
  const std::size_t total = u16(bytes, 0);
  if (total < kLevel2BaseLength) return invalid();
  if (bytes.size() < total) return short_by(total);
  Member m;
  m.level = 2;
  m.method.assign(bytes.substr(kMethodField, 5));
  m.header_length = total;
  m.data_length = u32(bytes, kSizeField);
  m.original_length = u32(bytes, kOriginalField);
  m.data_crc_field = kLevel2CrcField;
  m.data_crc = u16(bytes, kLevel2CrcField);
  m.os = byte_at(bytes, 23);
  std::string name;
  std::string directory;
  // The chain may end before the header does (a padding byte some writers
  // add); it may not run past it.
  const Chain chain =
      read_chain(bytes, kLevel2BaseLength, u16(bytes, 24), total, m, name, directory);
  if (chain.status != HeaderStatus::kMember) return invalid();
  m.path = joined_path(std::move(directory), name);
  if (m.header_crc_field != 0 &&
      header_crc(bytes.substr(0, total), m.header_crc_field) != u16(bytes, m.header_crc_field)) {
    return invalid();
  }
  return {HeaderStatus::kMember, std::move(m), 0};
}

}  // namespace

std::uint16_t crc16(std::string_view bytes, std::uint16_t crc) {
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^
                                     kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF]);
  }
  return crc;
}

bool is_method_name(std::string_view method) {
  return method.size() == 5 && method[0] == '-' && method[1] == 'l' &&
         (method[2] == 'h' || method[2] == 'z') && method[4] == '-' &&
         static_cast<unsigned char>(method[3]) > ' ' &&
         static_cast<unsigned char>(method[3]) < 0x7F;
}

HeaderRead parse_header(std::string_view bytes) {
  if (bytes.empty()) return {HeaderStatus::kEnd, {}, 0};
  const bool looks_like_header =
      bytes.size() > kLevelField && is_method_name(bytes.substr(kMethodField, 5));
  // A level-2 header whose length is a multiple of 256 begins with a zero
  // byte too; the end mark is a zero byte that begins no header.
  if (byte_at(bytes, 0) == 0 && !(looks_like_header && byte_at(bytes, kLevelField) == 2)) {
    return {HeaderStatus::kEnd, {}, 0};
  }
  if (bytes.size() <= kLevelField + 2) {
    // Too few bytes to tell: a caller with more asks again.
    return short_by(kLevelField + 3);
  }
  if (!looks_like_header) return {HeaderStatus::kNone, {}, 0};
  switch (byte_at(bytes, kLevelField)) {
    case 0:
      return parse_level_0_or_1(bytes, 0);
    case 1:
      return parse_level_0_or_1(bytes, 1);
    case 2:
      return parse_level_2(bytes);
    default:
      return invalid();
  }
}

std::optional<std::string> stored_header(std::string_view header, const Member& member,
                                         std::string_view text) {
  const std::uint64_t extended = member.level == 1 ? member.header_length - member.base_length : 0;
  if (text.size() > 0xFFFFFFFFu - extended || header.size() != member.header_length) {
    return std::nullopt;
  }
  std::string h(header);
  h.replace(kMethodField, 5, "-lh0-");
  put32(h, kSizeField, static_cast<std::uint32_t>(text.size() + extended));
  put32(h, kOriginalField, static_cast<std::uint32_t>(text.size()));
  put16(h, member.data_crc_field, crc16(text));
  if (member.level != 2) {
    h[1] = static_cast<char>(checksum(std::string_view(h).substr(2, member.base_length - 2)));
  }
  if (member.header_crc_field != 0) {
    put16(h, member.header_crc_field, header_crc(h, member.header_crc_field));
  }
  return h;
}

}  // namespace quorvine::archive::lha
