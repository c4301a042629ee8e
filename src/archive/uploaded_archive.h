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
#include <vector>

#include "archive/arj_archive.h"
#include "archive/format_sniff.h"
#include "archive/lha_archive.h"
#include "archive/zip_archive.h"

namespace quorvine::archive {

class UploadedArchive {
 public:
  // Opens the archive at `path` and reads its description. Never fails:
  // what keeps the archive from being used is in description().
  static UploadedArchive open(const std::string& path,
                              std::string_view member = kDescriptionMember);
  // The same over `file`, the archive at `path` open for reading: the
  // archive read is the very file opened (a walk's, say), whatever the name
  // leads to by now.
  static UploadedArchive open(host::File file, const std::string& path,
                              std::string_view member = kDescriptionMember);

  const DescriptionEntry& description() const;
  // Every copy of the description (ZipArchive::copies, LhaArchive::copies);
  // an archive of another kind has its description as its one copy.
  const DescriptionCopies& copies() const;

  // The kind the recognizer told.
  ArchiveKind kind() const { return kind_; }

  // As ZipArchive::replace_description, LhaArchive::replace_description and
  // ArjArchive::replace_description; replace_copies as ZipArchive's (an ARJ
  // archive's one copy replaced by its replace_description).
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);
  void replace_copies(const std::vector<std::optional<std::string>>& bytes,
                      store::ReplacementBatch& batch, std::error_code& ec);

  // A ZIP archive's comment, and the archive written anew with only its
  // comment replaced (ZipArchive::comment, ZipArchive::replace_comment);
  // an archive of another kind has none (empty; invalid_argument).
  std::string_view comment() const;
  void replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                       std::error_code& ec);

 private:
  // An archive of no kind this program cleans holds only its reason.
  struct OtherKind {
    DescriptionEntry description;
    DescriptionCopies copies;
  };
  using Kinds = std::variant<OtherKind, ZipArchive, LhaArchive, ArjArchive>;
  UploadedArchive(Kinds archive, ArchiveKind kind);
  Kinds archive_;
  ArchiveKind kind_;
  // The one copy of a kind that finds no more (ARJ).
  DescriptionCopies single_;
};

// The description of the archive at `path`, or the reason it is left as it
// is. Reads only.
DescriptionEntry read_uploaded_description(const std::string& path);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_UPLOADED_ARCHIVE_H_
