// The ARJ reader and writer over arbitrary bytes.
//
// The header parser and the stored header it makes: whatever parse_header
// takes for a header, the stored header made from it for fixed text reads
// back as a method-0 binary header of the same name and comment, its sizes
// and CRCs right. The recognizer takes any bytes.
//
// The bytes are then written to a scratch file and opened as an ARJ archive
// from offset 0. A usable description is under 32,768 bytes and passes the
// name rules; it is replaced by fixed text, and reading the archive again
// gives that text under the same name, and no temporary file is left. An
// archive left as it is keeps its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "archive/arj_archive.h"
#include "archive/arj_header.h"
#include "archive/entry_choice.h"
#include "archive/recognizer.h"
#include "archive/rewrite_alone.h"
#include "support/scratch_dir.h"

namespace {

namespace archive = quorvine::archive;
namespace host = quorvine::host;
namespace store = quorvine::store;
namespace arj = quorvine::archive::arj;

constexpr std::string_view kNewText = "Cleaned description\n";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "arj_fuzz: %s\n", what);
  std::abort();
}

void check_header(std::string_view bytes) {
  const arj::HeaderRead read = arj::parse_header(bytes);
  if (read.status != arj::HeaderStatus::kHeader) return;
  const arj::Header& h = read.header;
  check(h.length <= bytes.size(), "a header longer than its bytes");
  const std::optional<std::string> header =
      arj::stored_header(bytes.substr(0, h.length), h, kNewText);
  check(header.has_value(), "no stored header for a short text");
  const arj::HeaderRead again = arj::parse_header(*header);
  check(again.status == arj::HeaderStatus::kHeader, "a stored header that is no header");
  check(again.header.length == h.length, "the header's length changed");
  check(again.header.method == 0 && again.header.file_type == arj::kBinary, "method or type");
  check(again.header.name == h.name && again.header.comment == h.comment, "name or comment");
  check(again.header.compressed == kNewText.size() && again.header.original == kNewText.size() &&
            again.header.crc == arj::crc32(kNewText),
        "sizes or CRC");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dir = std::make_unique<quorvine::test::ScratchDir>();
  const std::string input(reinterpret_cast<const char*>(data), size);
  check_header(input);
  (void)archive::recognize_bytes(input);

  dir->write("a.arj", input);
  const std::string path = dir->path_of("a.arj");
  archive::ArjArchive opened = archive::ArjArchive::open(path, 0);
  const archive::DescriptionEntry& entry = opened.description();
  if (!entry.usable()) {
    check(dir->read("a.arj").value() == input, "an archive left as it is was changed");
    return 0;
  }
  check(entry.bytes.size() < archive::kMaxDescriptionSize, "a description too large");
  check(!archive::is_unsafe_name(entry.name), "an unsafe name");
  check(
      archive::rewrite_alone(opened, kNewText).result == store::ReplacementBatch::Result::kReplaced,
      "the rewrite failed");
  const archive::ArjArchive reopened = archive::ArjArchive::open(path, 0);
  check(reopened.description().usable() && reopened.description().bytes == kNewText,
        "the rewritten archive does not give the new text back");
  check(reopened.description().name == entry.name, "the name changed");
  check(dir->names().size() == 1, "a temporary file was left");
  return 0;
}
