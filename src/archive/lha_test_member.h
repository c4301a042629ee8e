// LHA members for tests, written field by field as the format lays them out
// (levels 0, 1 and 2), each with its checksum and CRCs right unless a spec
// asks for a lie.
#ifndef QUORVINE_ARCHIVE_LHA_TEST_MEMBER_H_
#define QUORVINE_ARCHIVE_LHA_TEST_MEMBER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/lha_header.h"

namespace quorvine::archive::lha::test {

struct MemberSpec {
  MemberSpec(int level_, std::string name_, std::string directory_ = "",
             std::string method_ = "-lh0-", std::string data_ = "")
      : level(level_),
        name(std::move(name_)),
        directory(std::move(directory_)),
        method(std::move(method_)),
        data(std::move(data_)) {}
  int level = 0;
  std::string name;       // the name field (level 0, 1) or name extended header (2)
  std::string directory;  // a directory extended header (levels 1, 2), 0xFF-separated
  std::string method = "-lh0-";
  std::string data;                       // the member's data as stored
  std::optional<std::uint32_t> original;  // the original size; data's by default
  std::optional<std::uint16_t> crc;       // the data CRC; data's by default
  // The time field: MS-DOS fields (levels 0, 1) or a Unix time (level 2);
  // 2001-02-13 15:25:36 by default.
  std::optional<std::uint32_t> time;
  std::uint8_t os = 'A';
  int skip_adjust = 0;   // added to level 1's skip size
  int total_adjust = 0;  // added to level 2's header size
};

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A member's header and data.
inline std::string member_bytes(const MemberSpec& spec) {
  const auto original = spec.original.value_or(static_cast<std::uint32_t>(spec.data.size()));
  const std::uint16_t crc = spec.crc.value_or(crc16(spec.data));
  constexpr std::uint32_t kDosTime = 0x2A4D7B32;  // 2001-02-13 15:25:36

  // The extended headers (levels 1, 2): each a type and its data, then the
  // size of the next one (type, data and that size field), 0 after the last.
  std::vector<std::string> headers;
  if (spec.level == 2) headers.push_back(std::string(1, '\x01') + spec.name);
  if (!spec.directory.empty()) headers.push_back(std::string(1, '\x02') + spec.directory);
  if (spec.level >= 1) headers.push_back(std::string(3, '\0'));  // common: type, CRC
  std::string chain;
  std::size_t common_in_chain = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i][0] == 0) common_in_chain = chain.size() + 1;
    chain += headers[i];
    put_le(chain,
           i + 1 < headers.size() ? static_cast<std::uint32_t>(headers[i + 1].size() + 2) : 0, 2);
  }
  const auto first_size = static_cast<std::uint32_t>(headers.empty() ? 0 : headers[0].size() + 2);

  std::string h;
  if (spec.level <= 1) {
    h += std::string(2, '\0');  // size and checksum, below
    h += spec.method;
    put_le(h, static_cast<std::uint32_t>(spec.data.size() + chain.size() + spec.skip_adjust), 4);
    put_le(h, original, 4);
    put_le(h, spec.time.value_or(kDosTime), 4);
    h += '\x20';  // attributes
    h += static_cast<char>(spec.level);
    h += static_cast<char>(spec.name.size());
    h += spec.name;
    put_le(h, crc, 2);
    if (spec.level == 1) {
      h += static_cast<char>(spec.os);
      put_le(h, first_size, 2);
    }
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum & 0xFF);
  } else {
    put_le(h, 0, 2);  // the total size, below
    h += spec.method;
    put_le(h, static_cast<std::uint32_t>(spec.data.size()), 4);
    put_le(h, original, 4);
    put_le(h, spec.time.value_or(981'000'000), 4);  // a Unix time
    h += '\x20';
    h += '\x02';
    put_le(h, crc, 2);
    h += static_cast<char>(spec.os);
    put_le(h, first_size, 2);
  }
  const std::size_t common_at = h.size() + common_in_chain;
  h += chain;
  if (spec.level == 2) {
    const auto total = static_cast<std::uint32_t>(h.size() + spec.total_adjust);
    h[0] = static_cast<char>(total & 0xFF);
    h[1] = static_cast<char>(total >> 8);
  }
  if (spec.level >= 1) {
    const std::uint16_t header_crc = crc16(h);  // its own field is zero still
    h[common_at] = static_cast<char>(header_crc & 0xFF);
    h[common_at + 1] = static_cast<char>(header_crc >> 8);
  }
  return h + spec.data;
}

}  // namespace quorvine::archive::lha::test

#endif  // QUORVINE_ARCHIVE_LHA_TEST_MEMBER_H_
