#include "archive/format_sniff.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>

#include "archive/arj_header.h"
#include "archive/lha_header.h"

namespace quorvine::archive {
namespace {

bool starts_with(std::string_view head, std::size_t at, std::string_view signature) {
  return head.size() >= at + signature.size() && head.substr(at, signature.size()) == signature;
}

std::uint8_t byte_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]);
}
std::uint32_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(byte_at(b, at) | byte_at(b, at + 1) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

bool lha_header_at(std::string_view head, std::size_t at) {
  return lha::parse_header(head.substr(at)).status == lha::HeaderStatus::kMember;
}

// An LHA member header at the start, or after a program: the first offset
// within the stub scan where one begins.
std::optional<std::size_t> find_lha(std::string_view head) {
  // At the start, a header that is not whole or not valid still makes an
  // LHA archive, a damaged one: no later member is taken for its first.
  const lha::HeaderStatus first = lha::parse_header(head).status;
  if (first == lha::HeaderStatus::kMember || first == lha::HeaderStatus::kInvalid) return 0;
  if (first == lha::HeaderStatus::kShort && head.size() >= 7 &&
      lha::is_method_name(head.substr(2, 5))) {
    return 0;
  }
  const std::size_t last = std::min(head.size(), kStubScanLength);
  for (std::size_t at = 2; at + 5 <= head.size() && at < last + 2;) {
    const std::size_t dash = head.find("-l", at);
    if (dash == std::string_view::npos || dash >= last + 2) break;
    if (lha::is_method_name(head.substr(dash, 5)) && lha_header_at(head, dash - 2)) {
      return dash - 2;
    }
    at = dash + 1;
  }
  return std::nullopt;
}

// ARJ's main header: 60 EA, its length (at most 2600), the header, and the
// CRC-32 of the header.
bool arj_main_at(std::string_view head, std::size_t at) {
  if (!starts_with(head, at, "\x60\xEA") || head.size() < at + 4) return false;
  const std::size_t size = u16(head, at + 2);
  if (size < arj::kMinFirstSize || size > arj::kMaxBasicSize || head.size() < at + 4 + size + 4) {
    return false;
  }
  return arj::crc32(head.substr(at + 4, size)) == u32(head, at + 4 + size);
}

// After a self-extractor's program, a main header says it is one too: its
// file type is 2.
std::optional<std::size_t> find_arj_after_stub(std::string_view head) {
  const std::size_t last = std::min(head.size(), kArjStubScanLength);
  for (std::size_t at = head.find("\x60\xEA", 1); at != std::string_view::npos && at < last;
       at = head.find("\x60\xEA", at + 1)) {
    if (arj_main_at(head, at) && byte_at(head, at + 4 + 6) == 2) return at;
  }
  return std::nullopt;
}

// ARC and PAK share one layout: 0x1A, the method, a NUL-ended name of up to
// 12 bytes, the compressed size. PAK added methods 10 and 11.
// The length of the member header at `at` when a whole one stands there (not
// the end mark): a known method and a printable name.
std::optional<std::size_t> arc_header_at(std::string_view head, std::size_t at) {
  if (head.size() < at + 2 || byte_at(head, at) != 0x1A) return std::nullopt;
  const std::uint8_t method = byte_at(head, at + 1);
  if (method == 0) return std::nullopt;  // the end mark
  if (method > 11 && (method < 20 || method > 31)) return std::nullopt;
  const std::size_t header = method == 1 ? 25 : 29;
  if (head.size() < at + header) return std::nullopt;
  const std::string_view name = head.substr(at + 2, 13);
  const std::size_t nul = name.find('\0');
  if (nul == 0 || nul == std::string_view::npos) return std::nullopt;
  for (std::size_t i = 0; i < nul; ++i) {
    if (byte_at(name, i) < 0x20) return std::nullopt;
  }
  return header;
}

ArchiveKind arc_or_pak(std::string_view head) {
  std::size_t at = 0;
  int members = 0;
  bool pak = false;
  // Up to 64 members, as far as `head` reaches: the first must be whole.
  for (; members < 64; ++members) {
    const std::optional<std::size_t> header = arc_header_at(head, at);
    if (!header) break;
    const std::uint8_t method = byte_at(head, at + 1);
    if (method == 10 || method == 11) pak = true;
    at += *header + u32(head, at + 15);
    if (at >= head.size()) {
      ++members;
      break;
    }
  }
  if (members == 0) return ArchiveKind::kNone;
  return pak ? ArchiveKind::kPak : ArchiveKind::kArc;
}

// HA: "HA", the member count, then the first member's type byte (its
// version in the high nibble, its method in the low one).
bool is_ha(std::string_view head) {
  if (!starts_with(head, 0, "HA") || head.size() < 5 || u16(head, 2) == 0) return false;
  const std::uint8_t type = byte_at(head, 4);
  const std::uint8_t method = type & 0x0F;
  return type >> 4 <= 2 && (method <= 2 || method == 14 || method == 15);
}

}  // namespace

bool is_arj_at_start(std::string_view head) { return arj_main_at(head, 0); }

std::size_t sniff_length() {
  return std::max(kStubScanLength + lha::kMaxHeaderSize,
                  kArjStubScanLength + 4 + arj::kMaxBasicSize + 4);
}

Sniffed sniff_archive(std::string_view head) {
  if (arj_main_at(head, 0)) return {ArchiveKind::kArj, 0};
  if (const std::optional<std::size_t> lha = find_lha(head)) {
    return {ArchiveKind::kLha, *lha};
  }
  if (starts_with(head, 0, "7z\xBC\xAF\x27\x1C")) return {ArchiveKind::k7z, 0};
  if (starts_with(head, 0, std::string_view("Rar!\x1A\x07\x00", 7))) return {ArchiveKind::kRar4, 0};
  if (starts_with(head, 0, std::string_view("Rar!\x1A\x07\x01\x00", 8))) {
    return {ArchiveKind::kRar5, 0};
  }
  if (starts_with(head, 0, "ZOO ") && starts_with(head, 20, "\xDC\xA7\xC4\xFD")) {
    return {ArchiveKind::kZoo, 0};
  }
  if (starts_with(head, 7, "**ACE**")) return {ArchiveKind::kAce, 0};
  if (is_ha(head)) return {ArchiveKind::kHa, 0};
  const ArchiveKind arc = arc_or_pak(head);
  if (arc != ArchiveKind::kNone) return {arc, 0};
  if (const std::optional<std::size_t> arj = find_arj_after_stub(head)) {
    return {ArchiveKind::kArj, *arj};
  }
  return {};
}

namespace {

// Every kind with its name and the article its phrase takes, and whether
// this program cleans it.
struct KindRow {
  ArchiveKind kind;
  std::string_view name;
  std::string_view article;
  bool cleaned;
};

constexpr KindRow kKinds[] = {
    {ArchiveKind::kZip, "ZIP", "a", true},     {ArchiveKind::kLha, "LHA", "an", true},
    {ArchiveKind::kArj, "ARJ", "an", true},    {ArchiveKind::k7z, "7z", "a", false},
    {ArchiveKind::kRar4, "RAR 4", "a", false}, {ArchiveKind::kRar5, "RAR 5", "a", false},
    {ArchiveKind::kArc, "ARC", "an", false},   {ArchiveKind::kZoo, "ZOO", "a", false},
    {ArchiveKind::kPak, "PAK", "a", false},    {ArchiveKind::kHa, "HA", "an", false},
    {ArchiveKind::kAce, "ACE", "an", false},
};

constexpr std::string_view kWhatIsCleaned = " (QUORVINE cleans ZIP, LHA and ARJ)";

const KindRow* row_of(ArchiveKind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view kind_name(ArchiveKind kind) {
  const KindRow* row = row_of(kind);
  return row == nullptr ? std::string_view() : row->name;
}

std::string kind_phrase(ArchiveKind kind) {
  const KindRow* row = row_of(kind);
  if (row == nullptr) return {};
  return std::string(row->article) + " " + std::string(row->name) + " archive";
}

std::string_view kind_reason(ArchiveKind kind) {
  static const auto reasons = [] {
    std::array<std::string, std::size(kKinds)> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (!kKinds[i].cleaned) made[i] = kind_phrase(kKinds[i].kind) + std::string(kWhatIsCleaned);
    }
    return made;
  }();
  const KindRow* row = row_of(kind);
  return row == nullptr ? std::string_view() : reasons[static_cast<std::size_t>(row - kKinds)];
}

}  // namespace quorvine::archive
