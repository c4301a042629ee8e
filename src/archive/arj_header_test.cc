#include "archive/arj_header.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/arj_test_archive.h"

namespace quorvine::archive::arj {
namespace {

using test::header_bytes;
using test::HeaderSpec;

TEST(ArjCrc, IsTheZipCrc32) { EXPECT_EQ(crc32("123456789"), 0xCBF43926u); }

TEST(ArjHeader, ReadsALocalHeaderWithItsExtendedHeaders) {
  HeaderSpec spec;
  spec.name = "DOCS/FILE_ID.DIZ";
  spec.comment = "the description";
  spec.data = "coded bytes";
  spec.method = 2;
  spec.original = 40;
  spec.crc = 0x12345678;
  spec.os = kUnixHost;
  spec.access_mode = 0x81A4;
  spec.extended = {"first", std::string(300, 'x')};
  const std::string header = header_bytes(spec);
  const HeaderRead read = parse_header(header + spec.data);
  ASSERT_EQ(read.status, HeaderStatus::kHeader);
  const Header& h = read.header;
  EXPECT_EQ(h.length, header.size());
  EXPECT_EQ(h.name, "DOCS/FILE_ID.DIZ");
  EXPECT_EQ(h.comment, "the description");
  EXPECT_EQ(h.method, 2);
  EXPECT_EQ(h.compressed, spec.data.size());
  EXPECT_EQ(h.original, 40u);
  EXPECT_EQ(h.crc, 0x12345678u);
  EXPECT_EQ(h.os, kUnixHost);
  EXPECT_EQ(h.access_mode, 0x81A4);
  EXPECT_EQ(h.modified, 0x3A9A8E8Eu);
}

TEST(ArjHeader, ReadsTheMainHeadersSecurityFields) {
  HeaderSpec spec = test::main_spec("archive comment");
  spec.crc = 0x1000;        // where a main header keeps the envelope's place
  spec.access_mode = 0x40;  // and its length
  spec.last_chapter = 3;
  const HeaderRead read = parse_header(header_bytes(spec));
  ASSERT_EQ(read.status, HeaderStatus::kHeader);
  EXPECT_EQ(read.header.file_type, 2);
  EXPECT_EQ(read.header.comment, "archive comment");
  EXPECT_EQ(read.header.envelope_position, 0x1000u);
  EXPECT_EQ(read.header.envelope_length, 0x40);
  EXPECT_EQ(read.header.last_chapter, 3);
}

TEST(ArjHeader, TellsWhatIsNoHeader) {
  HeaderSpec spec;
  spec.name = "FILE_ID.DIZ";
  const std::string good = header_bytes(spec);
  HeaderSpec lying = spec;
  lying.crc_right = false;
  std::string bad_extended = header_bytes([&] {
    HeaderSpec s = spec;
    s.extended = {"ext"};
    return s;
  }());
  bad_extended[good.size() + 1] ^= 1;  // in the extended header's bytes
  std::string no_nul = good;
  struct Case {
    const char* what;
    std::string bytes;
    HeaderStatus status;
    std::size_t needed;
  };
  std::string too_long = "\x60\xEA";
  test::put_le(too_long, 2601, 2);
  std::string first_size_past = good;
  first_size_past[4] = static_cast<char>(200);  // beyond the basic header
  const Case cases[] = {
      {"the end header", std::string("\x60\xEA\x00\x00", 4), HeaderStatus::kEnd, 0},
      {"no id", "PK\x03\x04", HeaderStatus::kNone, 0},
      {"nothing", "", HeaderStatus::kNone, 0},
      {"a wrong CRC", header_bytes(lying), HeaderStatus::kInvalid, 0},
      {"a wrong extended CRC", bad_extended, HeaderStatus::kInvalid, 0},
      {"a basic header over 2,600 bytes", too_long + std::string(3000, '\0'),
       HeaderStatus::kInvalid, 0},
      {"cut in the size", "\x60\xEA\x30", HeaderStatus::kShort, 4},
      {"cut in the basic header", good.substr(0, 20), HeaderStatus::kShort, good.size() - 2},
      {"cut before the extended size", good.substr(0, good.size() - 2), HeaderStatus::kShort,
       good.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeaderRead read = parse_header(c.bytes);
    EXPECT_EQ(read.status, c.status);
    if (c.status == HeaderStatus::kShort) {
      EXPECT_EQ(read.needed, c.needed);
    }
  }
  // The CRC is right but the first-size byte reaches past the names.
  std::string basic = first_size_past.substr(4, good.size() - 10);
  std::string remade = "\x60\xEA";
  test::put_le(remade, static_cast<std::uint32_t>(basic.size()), 2);
  remade += basic;
  test::put_le(remade, crc32(basic), 4);
  remade += std::string(2, '\0');
  EXPECT_EQ(parse_header(remade).status, HeaderStatus::kInvalid);
}

// The stored header keeps every field but the method, the file type, the
// sizes and the CRCs, and keeps the extended headers byte for byte.
TEST(ArjHeader, WritesAStoredHeaderForNewText) {
  struct Case {
    const char* what;
    std::uint8_t first_size;
    std::uint32_t whole_original;
    std::uint32_t want_whole;
  };
  const Case cases[] = {
      {"ARJ 2 header", 30, 0, 0},
      {"ARJ 3 header, whole size unset", 46, 0, 0},
      {"ARJ 3 header, whole size set", 46, 999, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderSpec spec;
    spec.name = "FILE_ID.DIZ";
    spec.comment = "member comment";
    spec.data = "old coded bytes";
    spec.method = 4;
    spec.file_type = kText;
    spec.original = 77;
    spec.first_size = c.first_size;
    spec.whole_original = c.whole_original;
    spec.extended = {"kept"};
    const std::string old_header = header_bytes(spec);
    const HeaderRead old_read = parse_header(old_header);
    ASSERT_EQ(old_read.status, HeaderStatus::kHeader);
    const std::optional<std::string> made =
        stored_header(old_header, old_read.header, "new text\n");
    ASSERT_TRUE(made);
    HeaderSpec want = spec;
    want.data = "new text\n";
    want.method = 0;
    want.file_type = kBinary;
    want.original = 0xFFFFFFFF;
    want.whole_original = c.want_whole;
    EXPECT_EQ(*made, header_bytes(want));
  }
}

}  // namespace
}  // namespace quorvine::archive::arj
