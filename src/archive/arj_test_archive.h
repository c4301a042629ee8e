// ARJ archives for tests, written field by field as the format lays them
// out, each header's CRC right unless a HeaderSpec asks for a lie.
#ifndef QUORVINE_ARCHIVE_ARJ_TEST_ARCHIVE_H_
#define QUORVINE_ARCHIVE_ARJ_TEST_ARCHIVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "archive/arj_header.h"

namespace quorvine::archive::arj::test {

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

struct HeaderSpec {
  std::string name;
  std::string data;  // the member's data as stored
  std::uint8_t method = 0;
  std::uint8_t file_type = 0;  // 2 for a main header
  std::uint8_t flags = 0x10;
  std::uint8_t os = 0;
  std::uint16_t access_mode = 0x20;
  std::uint32_t original = 0xFFFFFFFF;  // data's size unless set
  std::uint32_t crc = 0;                // data's CRC unless set
  std::uint8_t first_chapter = 0;
  std::uint8_t last_chapter = 0;
  std::string comment;
  std::uint8_t first_size = 46;
  std::vector<std::string> extended;  // extended headers' bytes
  std::uint32_t whole_original = 0;   // the later versions' field at 42
  bool crc_right = true;
};

// The header alone (for a local header, its data follows).
inline std::string header_bytes(const HeaderSpec& s) {
  std::string basic;
  basic += static_cast<char>(s.first_size);
  basic += "\x0B\x01";
  basic += static_cast<char>(s.os);
  basic += static_cast<char>(s.flags);
  basic += static_cast<char>(s.method);
  basic += static_cast<char>(s.file_type);
  basic += '\x8E';
  put_le(basic, 0x3A9A8E8E, 4);
  put_le(basic, static_cast<std::uint32_t>(s.data.size()), 4);
  put_le(basic, s.original == 0xFFFFFFFF ? static_cast<std::uint32_t>(s.data.size()) : s.original,
         4);
  put_le(basic, s.crc == 0 ? crc32(s.data) : s.crc, 4);
  put_le(basic, 0, 2);
  put_le(basic, s.access_mode, 2);
  basic += static_cast<char>(s.first_chapter);
  basic += static_cast<char>(s.last_chapter);
  while (basic.size() < s.first_size) basic += '\0';
  if (s.first_size >= 46) {
    basic.replace(34, 8, std::string("\x8E\x8E\x9A\x3A\x8E\x8E\x9A\x3A", 8));
    std::string whole;
    put_le(whole, s.whole_original, 4);
    basic.replace(42, 4, whole);
  }
  basic += s.name + std::string(1, '\0') + s.comment + std::string(1, '\0');
  std::string out = "\x60\xEA";
  put_le(out, static_cast<std::uint32_t>(basic.size()), 2);
  out += basic;
  put_le(out, crc32(basic) ^ (s.crc_right ? 0 : 1), 4);
  for (const std::string& e : s.extended) {
    put_le(out, static_cast<std::uint32_t>(e.size()), 2);
    out += e;
    put_le(out, crc32(e), 4);
  }
  put_le(out, 0, 2);
  return out;
}

inline HeaderSpec main_spec(std::string comment = "") {
  HeaderSpec s;
  s.name = "TOOL.ARJ";
  s.file_type = 2;
  s.first_size = 34;
  s.access_mode = 0;
  s.comment = std::move(comment);
  return s;
}

// A whole archive: the main header, each member's header and data, the end.
inline std::string archive_bytes(const HeaderSpec& main, const std::vector<HeaderSpec>& members) {
  std::string out = header_bytes(main);
  for (const HeaderSpec& m : members) out += header_bytes(m) + m.data;
  return out + std::string("\x60\xEA\x00\x00", 4);
}

}  // namespace quorvine::archive::arj::test

#endif  // QUORVINE_ARCHIVE_ARJ_TEST_ARCHIVE_H_
