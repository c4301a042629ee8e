#include "archive/format_sniff.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "archive/lha_test_member.h"

namespace quorvine::archive {
namespace {

using lha::test::member_bytes;
using lha::test::MemberSpec;
using lha::test::put_le;

std::string lha_member() { return member_bytes({1, "FILE_ID.DIZ", "", "-lh0-", "Tool\n"}); }

std::string arj_main_header(bool crc_right) {
  const std::string header = std::string("\x22\x0B\x01\x02\x10\x00\x02", 7) +
                             std::string(23, '\0') + "TOOL.ARJ" + std::string(2, '\0');
  std::string out = "\x60\xEA";
  put_le(out, static_cast<std::uint32_t>(header.size()), 2);
  out += header;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
  put_le(out, static_cast<std::uint32_t>(crc_right ? crc : crc ^ 1), 4);
  return out + std::string(2, '\0');
}

// An ARC member header: 0x1A, the method, a 13-byte name field, the
// compressed size, date, time, CRC, original size; then its data.
std::string arc_member(std::uint8_t method, const std::string& name, const std::string& data) {
  std::string out = "\x1A";
  out += static_cast<char>(method);
  out += name + std::string(13 - name.size(), '\0');
  put_le(out, static_cast<std::uint32_t>(data.size()), 4);
  put_le(out, 0x2A4D7B32, 4);
  put_le(out, 0, 2);
  put_le(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

TEST(FormatSniff, TellsEachKindByContent) {
  const std::string stub = "MZ" + std::string(3000, '\x90');
  std::string fake_then_real = "MZ" + std::string(100, 'x') + lha_member();
  fake_then_real[110] = '\x55';    // a size changed: the first header's checksum is wrong...
  fake_then_real += lha_member();  // ...the second one whole
  const std::string after_bound = "MZ" + std::string(kStubScanLength, '\x90') + lha_member();
  struct Case {
    const char* what;
    std::string head;
    ArchiveKind kind;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"LHA", lha_member() + std::string(1, '\0'), ArchiveKind::kLha, 0},
      {"LHA level 2", member_bytes({2, "a.txt", "", "-lh5-", "xyz"}), ArchiveKind::kLha, 0},
      {"LHA self-extractor", stub + lha_member(), ArchiveKind::kLha, stub.size()},
      {"LHA after a broken header", fake_then_real, ArchiveKind::kLha,
       fake_then_real.size() - lha_member().size()},
      {"LHA past the stub scan", after_bound, ArchiveKind::kNone, 0},
      {"ARJ", arj_main_header(true), ArchiveKind::kArj, 0},
      {"ARJ with a wrong CRC", arj_main_header(false), ArchiveKind::kNone, 0},
      {"ARJ self-extractor", stub + arj_main_header(true), ArchiveKind::kArj, stub.size()},
      {"ARJ self-extractor, a wrong CRC", stub + arj_main_header(false), ArchiveKind::kNone, 0},
      {"ARJ past its stub scan",
       "MZ" + std::string(kArjStubScanLength, '\x90') + arj_main_header(true), ArchiveKind::kNone,
       0},
      {"7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\0'), ArchiveKind::k7z,
       0},
      {"RAR 4", std::string("Rar!\x1A\x07\x00\xCF\x90\x73", 10), ArchiveKind::kRar4, 0},
      {"RAR 5", std::string("Rar!\x1A\x07\x01\x00\x33\x92", 10), ArchiveKind::kRar5, 0},
      {"ZOO", std::string("ZOO 2.10 Archive.\x1A\0\0\xDC\xA7\xC4\xFD", 24) + std::string(20, '\0'),
       ArchiveKind::kZoo, 0},
      {"ACE", std::string("\x12\x34\x31\x00\x00\x00\x90**ACE**\x14\x14", 16), ArchiveKind::kAce, 0},
      {"HA", std::string("HA\x02\x00\x21", 5) + std::string(40, '\0'), ArchiveKind::kHa, 0},
      {"ARC", arc_member(8, "README.TXT", "crunched") + arc_member(2, "TOOL.EXE", "x") + "\x1A",
       ArchiveKind::kArc, 0},
      {"PAK", arc_member(8, "README.TXT", "crunched") + arc_member(11, "TOOL.EXE", "x") + "\x1A",
       ArchiveKind::kPak, 0},
      {"text", "Super Tool v1.0\r\nThe best tool there is.\r\n", ArchiveKind::kNone, 0},
      {"a lone 0x1A", "\x1A", ArchiveKind::kNone, 0},
      {"nothing", "", ArchiveKind::kNone, 0},
  };
  for (const Case& c : cases) {
    const Sniffed sniffed = sniff_archive(c.head);
    EXPECT_EQ(sniffed.kind, c.kind) << c.what;
    EXPECT_EQ(sniffed.offset, c.offset) << c.what;
  }
}

TEST(FormatSniff, NamesTheKindInTheReason) {
  EXPECT_EQ(kind_reason(ArchiveKind::k7z), "a 7z archive (QUORVINE cleans ZIP, LHA and ARJ)");
  EXPECT_EQ(kind_reason(ArchiveKind::kArj), "");
  EXPECT_EQ(kind_phrase(ArchiveKind::kRar5), "a RAR 5 archive");
  EXPECT_EQ(kind_reason(ArchiveKind::kLha), "");
}

}  // namespace
}  // namespace quorvine::archive
