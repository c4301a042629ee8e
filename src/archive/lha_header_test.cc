#include "archive/lha_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/lha_test_member.h"

namespace quorvine::archive::lha {
namespace {

using test::member_bytes;
using test::MemberSpec;

TEST(LhaCrc, IsTheArcCrc16) {
  EXPECT_EQ(crc16("123456789"), 0xBB3D);
  EXPECT_EQ(crc16(""), 0);
}

TEST(LhaHeader, ReadsEachLevel) {
  struct Case {
    MemberSpec spec;
    std::string path;
    std::uint8_t os;
  };
  const Case cases[] = {
      {{0, "TOOLS\\FILE_ID.DIZ"}, "TOOLS\\FILE_ID.DIZ", 0},
      // An Amiga file note after the name's NUL is no part of the path.
      {{0, std::string("FILE_ID.DIZ\0Best tool", 21)}, "FILE_ID.DIZ", 0},
      {{1, "FILE_ID.DIZ",
        "MMULib\xFF"
        "Contributions\xFF"},
       "MMULib/Contributions/FILE_ID.DIZ",
       'A'},
      {{2, "FILE_ID.DIZ",
        "a\xFF"
        "b\xFF"},
       "a/b/FILE_ID.DIZ",
       'U'},
      {{2, "file_id.diz"}, "file_id.diz", 'U'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.level);
    MemberSpec spec = c.spec;
    spec.data = "stored bytes";
    spec.os = c.os == 0 ? 'A' : c.os;
    const std::string bytes = member_bytes(spec) + "trailing";
    const HeaderRead read = parse_header(bytes);
    ASSERT_EQ(read.status, HeaderStatus::kMember);
    EXPECT_EQ(read.member.level, spec.level);
    EXPECT_EQ(read.member.path, c.path);
    EXPECT_EQ(read.member.method, "-lh0-");
    EXPECT_EQ(read.member.header_length + read.member.data_length, bytes.size() - 8);
    EXPECT_EQ(read.member.data_length, 12u);
    EXPECT_EQ(read.member.original_length, 12u);
    EXPECT_EQ(read.member.data_crc, crc16("stored bytes"));
    EXPECT_EQ(read.member.os, c.os);
    EXPECT_EQ(read.member.header_crc_field != 0, spec.level != 0);
  }
}

// Every damage the header's own checks can see makes it no header; what
// is too short says how much it needs.
TEST(LhaHeader, RefusesWhatDoesNotHoldTogether) {
  const auto damaged = [](MemberSpec spec, std::size_t at, char value) {
    std::string bytes = member_bytes(spec);
    bytes[at] = value;
    return bytes;
  };
  MemberSpec level0{0, "FILE_ID.DIZ"};
  MemberSpec level1{1, "FILE_ID.DIZ", "DIR\xFF"};
  MemberSpec level2{2, "FILE_ID.DIZ", "DIR\xFF"};
  MemberSpec lying_skip = level1;
  lying_skip.skip_adjust = -5;  // the skip size less than the extended headers
  MemberSpec chain_past_end = level2;
  chain_past_end.total_adjust = -3;  // the header ends inside its last extended header
  struct Case {
    const char* what;
    std::string bytes;
    HeaderStatus want;
  };
  const Case cases[] = {
      {"level 0 checksum", damaged(level0, 1, 0x55), HeaderStatus::kInvalid},
      {"level 0 name byte", damaged(level0, 23, 'x'), HeaderStatus::kInvalid},
      {"level 1 checksum", damaged(level1, 1, 0x55), HeaderStatus::kInvalid},
      // An extended header's byte is outside the checksum but inside the CRC.
      {"level 1 extended byte", damaged(level1, 40, 'x'), HeaderStatus::kInvalid},
      {"level 2 CRC", damaged(level2, 30, 'x'), HeaderStatus::kInvalid},
      {"level 3", damaged(level2, 20, 3), HeaderStatus::kInvalid},
      {"level 1 skip size", member_bytes(lying_skip), HeaderStatus::kInvalid},
      {"level 2 chain", member_bytes(chain_past_end), HeaderStatus::kInvalid},
      {"end mark", std::string(1, '\0'), HeaderStatus::kEnd},
      {"nothing", "", HeaderStatus::kEnd},
      {"no method", "This is a plain text file, not an archive.", HeaderStatus::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_header(c.bytes).status, c.want) << c.what;
  }
  const std::string whole = member_bytes(level1);
  const HeaderRead cut = parse_header(std::string_view(whole).substr(0, 30));
  EXPECT_EQ(cut.status, HeaderStatus::kShort);
  EXPECT_GT(cut.needed, 30u);
  EXPECT_EQ(parse_header(std::string_view(whole).substr(0, cut.needed)).status,
            HeaderStatus::kShort)
      << "the base header read, the extended headers are still missing";
}

TEST(LhaHeader, TellsMethodNames) {
  for (const char* name : {"-lh0-", "-lh5-", "-lhd-", "-lz4-", "-lzs-"}) {
    EXPECT_TRUE(is_method_name(name)) << name;
  }
  for (const char* name : {"-pm0-", "-lh5", "lh5--", "-lh\x01-", "-lh5-x"}) {
    EXPECT_FALSE(is_method_name(name)) << name;
  }
}

// The stored header keeps every byte but the method, sizes, data CRC,
// checksum and common CRC, and reads back as the member holding the text.
TEST(LhaHeader, StoredHeaderKeepsTheRestAndHoldsTogether) {
  const std::string text = "Cleaned\n";
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    MemberSpec spec{level, std::string("FILE_ID.DIZ\0A note", 18), "docs\xFF"};
    if (level == 2) spec.name = "FILE_ID.DIZ";
    spec.method = "-lh5-";
    spec.data = "compressed bytes standing in for -lh5- data";
    spec.original = 3000;
    const std::string old_bytes = member_bytes(spec);
    const HeaderRead old_read = parse_header(old_bytes);
    ASSERT_EQ(old_read.status, HeaderStatus::kMember);
    const std::string old_header = old_bytes.substr(0, old_read.member.header_length);

    const std::optional<std::string> header = stored_header(old_header, old_read.member, text);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->size(), old_header.size());
    const HeaderRead read = parse_header(*header + text);
    ASSERT_EQ(read.status, HeaderStatus::kMember);
    EXPECT_EQ(read.member.method, "-lh0-");
    EXPECT_EQ(read.member.data_length, text.size());
    EXPECT_EQ(read.member.original_length, text.size());
    EXPECT_EQ(read.member.data_crc, crc16(text));
    EXPECT_EQ(read.member.path, old_read.member.path);
    EXPECT_EQ(read.member.header_length, old_header.size());

    // Which bytes may differ: the checksum, the method's "5", the two
    // sizes, the data CRC and the common CRC.
    for (std::size_t i = 0; i < header->size(); ++i) {
      const bool may_change =
          (i == 1 && level != 2) || i == 5 || (i >= 7 && i < 15) ||
          i == read.member.data_crc_field || i == read.member.data_crc_field + 1 ||
          (read.member.header_crc_field != 0 &&
           (i == read.member.header_crc_field || i == read.member.header_crc_field + 1));
      if (!may_change) {
        EXPECT_EQ((*header)[i], old_header[i]) << "byte " << i;
      }
    }
    if (level == 1) {
      // The skip size counts the extended headers as well as the text.
      const std::size_t extended = old_header.size() - old_read.member.base_length;
      EXPECT_EQ(static_cast<unsigned char>((*header)[7]), text.size() + extended);
    }
  }
}

}  // namespace
}  // namespace quorvine::archive::lha
