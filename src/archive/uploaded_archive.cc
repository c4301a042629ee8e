#include "archive/uploaded_archive.h"

#include <cstdint>
#include <utility>

#include "archive/format_sniff.h"
#include "host/file_system.h"

namespace quorvine::archive {
namespace {

// What sniff_archive and has_zip_end_record look at: the file's first and
// last bytes (both empty when it cannot be read).
struct Ends {
  std::string head;
  std::string tail;
};
Ends ends_of(const std::string& path) {
  std::error_code ec;
  host::File file = host::File::open_regular_source(path, ec);
  if (!file.is_open()) return {};
  const std::uint64_t size = file.size(ec);
  if (ec) return {};
  Ends ends;
  ends.head.resize(sniff_length());
  ends.head.resize(file.read(ends.head.data(), ends.head.size(), ec));
  const std::uint64_t tail_start = size > kZipTailLength ? size - kZipTailLength : 0;
  if (!ec) file.seek(tail_start, ec);
  ends.tail.resize(static_cast<std::size_t>(size - tail_start));
  if (!ec) ends.tail.resize(file.read(ends.tail.data(), ends.tail.size(), ec));
  if (ec) return {};
  return ends;
}

}  // namespace

UploadedArchive UploadedArchive::open(const std::string& path) {
  ZipArchive zip = ZipArchive::open(path);
  if (zip.description().left_as_it_is != kNotZip) return UploadedArchive(std::move(zip));
  const Ends ends = ends_of(path);
  if (has_zip_end_record(ends.tail)) return UploadedArchive(std::move(zip));
  const Sniffed sniffed = sniff_archive(ends.head);
  switch (sniffed.kind) {
    case ArchiveKind::kLha:
      return UploadedArchive(LhaArchive::open(path, sniffed.offset));
    case ArchiveKind::kUnknown:
      return UploadedArchive(std::move(zip));
    default: {
      DescriptionEntry named;
      named.left_as_it_is = kind_reason(sniffed.kind);
      return UploadedArchive(std::move(named));
    }
  }
}

const DescriptionEntry& UploadedArchive::description() const {
  return std::visit(
      [](const auto& archive) -> const DescriptionEntry& {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, DescriptionEntry>) {
          return archive;
        } else {
          return archive.description();
        }
      },
      archive_);
}

std::string UploadedArchive::kind_phrase() const {
  switch (archive_.index()) {
    case 1:
      return "a ZIP archive";
    case 2:
      return archive::kind_phrase(ArchiveKind::kLha);
    default:
      return "an archive";
  }
}

void UploadedArchive::replace_description(std::string_view bytes, std::error_code& ec) {
  std::visit(
      [&](auto& archive) {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, DescriptionEntry>) {
          ec = std::make_error_code(std::errc::invalid_argument);
        } else {
          archive.replace_description(bytes, ec);
        }
      },
      archive_);
}

DescriptionEntry read_uploaded_description(const std::string& path) {
  return UploadedArchive::open(path).description();
}

}  // namespace quorvine::archive
