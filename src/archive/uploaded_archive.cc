#include "archive/uploaded_archive.h"

#include <algorithm>
#include <utility>

#include "archive/format_sniff.h"
#include "archive/packed_archive.h"
#include "archive/recognizer.h"
#include "host/file_system.h"

namespace quorvine::archive {

namespace {

// An archive's one description as its copies.
DescriptionCopies one_copy(const DescriptionEntry& description) {
  DescriptionCopies copies;
  copies.left_as_it_is = description.left_as_it_is;
  if (description.usable()) copies.copies.push_back(description);
  return copies;
}

}  // namespace

UploadedArchive::UploadedArchive(Kinds archive, ArchiveKind kind)
    : archive_(std::move(archive)), kind_(kind) {}

UploadedArchive UploadedArchive::open(const std::string& path, std::string_view member) {
  std::error_code ec;
  host::FileStatus status;
  host::File file = host::File::open_regular_source(path, ec, &status);
  // The ZIP reader gives a file it cannot open its reason.
  if (!file.is_open()) return UploadedArchive(ZipArchive::open(path, member), ArchiveKind::kZip);
  return open(store::FileBytes(std::move(file), status), path, member);
}

UploadedArchive UploadedArchive::open(host::File file, const std::string& path,
                                      std::string_view member) {
  return open(store::FileBytes(std::move(file)), path, member);
}

UploadedArchive UploadedArchive::open(store::FileBytes bytes, const std::string& path,
                                      std::string_view member) {
  std::error_code ec;
  const Recognition recognized = recognize_file(bytes, ec);
  switch (ec ? ArchiveKind::kNone : recognized.kind) {
    case ArchiveKind::kLha:
      return UploadedArchive(LhaArchive::open(std::move(bytes), path, recognized.offset, member),
                             recognized.kind);
    case ArchiveKind::kArj:
      return UploadedArchive(ArjArchive::open(std::move(bytes), path, recognized.offset, member),
                             recognized.kind);
    case ArchiveKind::kRar4:
    case ArchiveKind::kRar5:
    case ArchiveKind::k7z: {
      PackedDescription read = read_packed(bytes, recognized.kind);
      OtherKind packed{std::move(read.description), std::move(read.copies)};
      return UploadedArchive(std::move(packed), recognized.kind);
    }
    case ArchiveKind::kNone:
    case ArchiveKind::kZip:
      // The ZIP reader gives a file of no kind its reason.
      return UploadedArchive(ZipArchive::open(std::move(bytes), path, member), ArchiveKind::kZip);
    default: {
      OtherKind named;
      named.description.left_as_it_is = recognized.left_as_it_is;
      named.copies = one_copy(named.description);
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
        using Kind = std::decay_t<decltype(archive)>;
        if constexpr (std::is_same_v<Kind, OtherKind>) {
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
        using Kind = std::decay_t<decltype(archive)>;
        if constexpr (std::is_same_v<Kind, OtherKind>) {
          ec = std::make_error_code(std::errc::invalid_argument);
        } else {
          archive.replace_copies(bytes, batch, ec);
        }
      },
      archive_);
}

void UploadedArchive::rewrite(const std::vector<std::optional<std::string>>& copies,
                              const std::optional<std::string>& comment,
                              store::ReplacementBatch& batch, std::error_code& ec,
                              const std::vector<NewContent>& others) {
  if (!others.empty()) {
    if (ZipArchive* zip = std::get_if<ZipArchive>(&archive_)) {
      zip->replace_entries(copies, others,
                           comment ? std::optional<std::string_view>(*comment) : std::nullopt,
                           batch, ec);
    } else if (ArjArchive* arj = std::get_if<ArjArchive>(&archive_)) {
      arj->replace_entries(copies, others,
                           comment ? std::optional<std::string_view>(*comment) : std::nullopt,
                           batch, ec);
    } else if (LhaArchive* lha = std::get_if<LhaArchive>(&archive_); lha != nullptr && !comment) {
      lha->replace_entries(copies, others, batch, ec);
    } else {
      ec = std::make_error_code(std::errc::invalid_argument);
    }
    return;
  }
  const bool any_copy =
      std::any_of(copies.begin(), copies.end(),
                  [](const std::optional<std::string>& c) { return c.has_value(); });
  if (!comment) {
    if (any_copy) {
      replace_copies(copies, batch, ec);
    } else {
      ec = std::make_error_code(std::errc::invalid_argument);
    }
    return;
  }
  if (!any_copy) {
    replace_comment(*comment, batch, ec);
    return;
  }
  if (ZipArchive* zip = std::get_if<ZipArchive>(&archive_)) {
    zip->replace_copies(copies, batch, ec, *comment);
  } else if (ArjArchive* arj = std::get_if<ArjArchive>(&archive_)) {
    arj->replace_copies(copies, batch, ec, *comment);
  } else {
    ec = std::make_error_code(std::errc::invalid_argument);
  }
}

OtherCopies UploadedArchive::copies_of(std::string_view member) {
  if (ZipArchive* zip = std::get_if<ZipArchive>(&archive_)) return zip->copies_of(member);
  if (LhaArchive* lha = std::get_if<LhaArchive>(&archive_)) return lha->copies_of(member);
  if (ArjArchive* arj = std::get_if<ArjArchive>(&archive_)) return arj->copies_of(member);
  OtherCopies none;
  none.copies.left_as_it_is = "no " + std::string(member);
  return none;
}

DescriptionEntry read_uploaded_description(const std::string& path) {
  return UploadedArchive::open(path).description();
}

std::string_view UploadedArchive::comment() const {
  if (const auto* zip = std::get_if<ZipArchive>(&archive_)) return zip->comment();
  if (const auto* arj = std::get_if<ArjArchive>(&archive_)) return arj->comment();
  return {};
}

void UploadedArchive::replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                                      std::error_code& ec) {
  if (auto* zip = std::get_if<ZipArchive>(&archive_))
    return zip->replace_comment(comment, batch, ec);
  if (auto* arj = std::get_if<ArjArchive>(&archive_))
    return arj->replace_comment(comment, batch, ec);
  ec = std::make_error_code(std::errc::invalid_argument);
}

}  // namespace quorvine::archive
