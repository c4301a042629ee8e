// The LHA reader and writer over arbitrary bytes.
//
// The header parser and the stored header it makes: whatever parse_header
// takes for a member, the stored header made from it for fixed text reads
// back as a -lh0- member holding that text under the same path and level,
// its checksum and CRCs right. The recognizer takes any bytes.
//
// The bytes are then written to a scratch file and opened as an LHA archive
// from offset 0. A usable description is under 32,768 bytes and passes the
// name rules; it is replaced by fixed text, and reading the archive again
// gives that text under the same name, and no temporary file is left. An archive left as it is
// keeps its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "archive/entry_choice.h"
#include "archive/format_sniff.h"
#include "archive/lha_archive.h"
#include "archive/lha_header.h"
#include "archive/rewrite_alone.h"
#include "support/scratch_dir.h"

namespace {

namespace archive = quorvine::archive;
namespace lha = quorvine::archive::lha;
namespace store = quorvine::store;

constexpr std::string_view kNewText = "Cleaned description\n";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "lha_fuzz: %s\n", what);
  std::abort();
}

void check_header(std::string_view bytes) {
  const lha::HeaderRead read = lha::parse_header(bytes);
  if (read.status != lha::HeaderStatus::kMember) return;
  const lha::Member& m = read.member;
  check(m.header_length <= bytes.size(), "a header longer than its bytes");
  const std::optional<std::string> header =
      lha::stored_header(bytes.substr(0, m.header_length), m, kNewText);
  if (!header) return;
  const lha::HeaderRead again = lha::parse_header(*header + std::string(kNewText));
  check(again.status == lha::HeaderStatus::kMember, "a stored header that is no header");
  check(again.member.method == "-lh0-" && again.member.level == m.level, "method or level");
  check(again.member.path == m.path, "the path changed");
  check(again.member.data_length == kNewText.size() &&
            again.member.original_length == kNewText.size() &&
            again.member.data_crc == lha::crc16(kNewText),
        "sizes or data CRC");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dir = std::make_unique<quorvine::test::ScratchDir>();
  const std::string input(reinterpret_cast<const char*>(data), size);
  check_header(input);
  (void)archive::sniff_archive(input);

  dir->write("a.lha", input);
  const std::string path = dir->path_of("a.lha");
  archive::LhaArchive opened = archive::LhaArchive::open(path, 0);
  const archive::DescriptionEntry& entry = opened.description();
  if (!entry.usable()) {
    check(dir->read("a.lha").value() == input, "an archive left as it is was changed");
    return 0;
  }
  check(entry.bytes.size() < archive::kMaxDescriptionSize, "a description too large");
  check(!archive::is_unsafe_name(entry.name), "an unsafe name");
  check(
      archive::rewrite_alone(opened, kNewText).result == store::ReplacementBatch::Result::kReplaced,
      "the rewrite failed");
  const archive::LhaArchive reopened = archive::LhaArchive::open(path, 0);
  check(reopened.description().usable() && reopened.description().bytes == kNewText,
        "the rewritten archive does not give the new text back");
  check(reopened.description().name == entry.name, "the name changed");
  check(dir->names().size() == 1, "a temporary file was left");
  return 0;
}
