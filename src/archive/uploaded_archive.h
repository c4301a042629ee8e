// An uploaded archive of whichever kind this program cleans, told by its
// content as the recognizer (recognizer.h) tells it: an ARJ archive by a main
// header at its start, a ZIP archive by its end record (so a ZIP that stores
// an LHA archive stays a ZIP), then an LHA archive by its first member
// header, or an ARJ archive by a main header after a self-extractor's
// program. An archive of another kind is left as
// it is with its kind named.
#ifndef QUORVINE_ARCHIVE_UPLOADED_ARCHIVE_H_
#define QUORVINE_ARCHIVE_UPLOADED_ARCHIVE_H_

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "archive/arj_archive.h"
#include "archive/format_sniff.h"
#include "archive/lha_archive.h"
#include "archive/zip_archive.h"

namespace quorvine::archive {

class UploadedArchive {
 public:
  // Opens the archive at `path` and reads its description. Never fails:
  // what keeps the archive from being used is in description().
  static UploadedArchive open(const std::string& path);

  const DescriptionEntry& description() const;

  // The kind the recognizer told.
  ArchiveKind kind() const { return kind_; }

  // As ZipArchive::replace_description, LhaArchive::replace_description and
  // ArjArchive::replace_description.
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);

 private:
  // An archive of no kind this program cleans holds only its reason.
  using Kinds = std::variant<DescriptionEntry, ZipArchive, LhaArchive, ArjArchive>;
  UploadedArchive(Kinds archive, ArchiveKind kind) : archive_(std::move(archive)), kind_(kind) {}
  Kinds archive_;
  ArchiveKind kind_;
};

// The description of the archive at `path`, or the reason it is left as it
// is. Reads only.
DescriptionEntry read_uploaded_description(const std::string& path);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_UPLOADED_ARCHIVE_H_
