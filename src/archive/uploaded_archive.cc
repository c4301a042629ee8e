#include "archive/uploaded_archive.h"

#include <utility>

#include "archive/format_sniff.h"
#include "archive/recognizer.h"
#include "host/file_system.h"

namespace quorvine::archive {

UploadedArchive UploadedArchive::open(const std::string& path, std::string_view member) {
  std::error_code ec;
  host::File file = host::File::open_regular_source(path, ec);
  // The ZIP reader gives a file it cannot open its reason.
  if (!file.is_open()) return UploadedArchive(ZipArchive::open(path, member), ArchiveKind::kZip);
  return open(std::move(file), path, member);
}

UploadedArchive UploadedArchive::open(host::File file, const std::string& path,
                                      std::string_view member) {
  std::error_code ec;
  const std::uint64_t size = file.size(ec);
  const Recognition recognized = ec ? Recognition{} : recognize_file(file, size, ec);
  switch (ec ? ArchiveKind::kNone : recognized.kind) {
    case ArchiveKind::kLha:
      return UploadedArchive(LhaArchive::open(std::move(file), path, recognized.offset, member),
                             recognized.kind);
    case ArchiveKind::kNone:
    case ArchiveKind::kZip:
      // The ZIP reader gives a file of no kind its reason.
      return UploadedArchive(ZipArchive::open(std::move(file), path, member), ArchiveKind::kZip);
    default: {
      OtherKind named;
      named.description.left_as_it_is = recognized.left_as_it_is;
      named.copies.left_as_it_is = recognized.left_as_it_is;
      return UploadedArchive(std::move(named), recognized.kind);
    }
  }
}

const DescriptionEntry& UploadedArchive::description() const {
  return std::visit(
      [](const auto& archive) -> const DescriptionEntry& {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, OtherKind>) {
          return archive.description;
        } else {
          return archive.description();
        }
      },
      archive_);
}

const DescriptionCopies& UploadedArchive::copies() const {
  return std::visit(
      [](const auto& archive) -> const DescriptionCopies& {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, OtherKind>) {
          return archive.copies;
        } else {
          return archive.copies();
        }
      },
      archive_);
}

void UploadedArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                          std::error_code& ec) {
  std::visit(
      [&](auto& archive) {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, OtherKind>) {
          ec = std::make_error_code(std::errc::invalid_argument);
        } else {
          archive.replace_description(bytes, batch, ec);
        }
      },
      archive_);
}

void UploadedArchive::replace_copies(const std::vector<std::optional<std::string>>& bytes,
                                     store::ReplacementBatch& batch, std::error_code& ec) {
  std::visit(
      [&](auto& archive) {
        if constexpr (std::is_same_v<std::decay_t<decltype(archive)>, OtherKind>) {
          ec = std::make_error_code(std::errc::invalid_argument);
        } else {
          archive.replace_copies(bytes, batch, ec);
        }
      },
      archive_);
}

DescriptionEntry read_uploaded_description(const std::string& path) {
  return UploadedArchive::open(path).description();
}

std::string_view UploadedArchive::comment() const {
  const ZipArchive* zip = std::get_if<ZipArchive>(&archive_);
  return zip == nullptr ? std::string_view() : zip->comment();
}

void UploadedArchive::replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                                      std::error_code& ec) {
  ZipArchive* zip = std::get_if<ZipArchive>(&archive_);
  if (zip == nullptr) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  zip->replace_comment(comment, batch, ec);
}

}  // namespace quorvine::archive
