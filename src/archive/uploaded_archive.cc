#include "archive/uploaded_archive.h"

#include <utility>

#include "archive/format_sniff.h"
#include "archive/packed_archive.h"
#include "archive/recognizer.h"
#include "host/file_system.h"

namespace quorvine::archive {
UploadedArchive UploadedArchive::open(const std::string& path) {
  // Opened and recognised once; a file that cannot be opened or read goes
  // to the ZIP reader, which says why.
  std::error_code ec;
  host::File file = host::File::open_regular_source(path, ec);
  const std::uint64_t size = file.is_open() ? file.size(ec) : 0;
  if (!file.is_open() || ec) return UploadedArchive(ZipArchive::open(path), ArchiveKind::kZip);
  const Recognition recognized = recognize_file(file, size, ec);
  if (ec) return UploadedArchive(ZipArchive::open(path), ArchiveKind::kZip);
  switch (recognized.kind) {
    case ArchiveKind::kLha:
      return UploadedArchive(LhaArchive::open(path, recognized.offset), recognized.kind);
    case ArchiveKind::kArj:
      return UploadedArchive(ArjArchive::open(path, recognized.offset), recognized.kind);
    case ArchiveKind::kRar4:
    case ArchiveKind::kRar5:
    case ArchiveKind::k7z:
      return UploadedArchive(read_packed_description(path, recognized.kind), recognized.kind);
    case ArchiveKind::kNone:
    case ArchiveKind::kZip:
      // The ZIP reader gives a file of no kind its reason.
      return UploadedArchive(ZipArchive::open_recognized(path, std::move(file), size, recognized),
                             ArchiveKind::kZip);
    default: {
      DescriptionEntry named;
      named.left_as_it_is = recognized.left_as_it_is;
      return UploadedArchive(std::move(named), recognized.kind);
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

void UploadedArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                          std::error_code& ec) {
  std::visit(
      [&](auto& archive) {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, DescriptionEntry>) {
          ec = std::make_error_code(std::errc::invalid_argument);
        } else {
          archive.replace_description(bytes, batch, ec);
        }
      },
      archive_);
}

DescriptionEntry read_uploaded_description(const std::string& path) {
  return UploadedArchive::open(path).description();
}

}  // namespace quorvine::archive
