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
  // The same over `bytes`, those of the archive at `path` open for reading:
  // the archive's reader reads nothing again that was read to tell its kind.
  static UploadedArchive open(store::FileBytes bytes, const std::string& path,
                              std::string_view member = kDescriptionMember);

  const DescriptionEntry& description() const;
  // Every copy of the description (ZipArchive::copies, LhaArchive::copies,
  // ArjArchive::copies, those read_packed finds in RAR and 7z archives); an
  // archive of another kind has its description as its one copy.
  const DescriptionCopies& copies() const;

  // The kind the recognizer told.
  ArchiveKind kind() const { return kind_; }

  // As ZipArchive::replace_description, LhaArchive::replace_description and
  // ArjArchive::replace_description; replace_copies as theirs.
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);
  void replace_copies(const std::vector<std::optional<std::string>>& bytes,
                      store::ReplacementBatch& batch, std::error_code& ec);

  // A ZIP or ARJ archive's comment, and the archive written anew with only
  // its comment replaced (ZipArchive::comment, ZipArchive::replace_comment,
  // ArjArchive's); an archive of another kind has none (empty;
  // invalid_argument).
  std::string_view comment() const;
  void replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                       std::error_code& ec);
  // One rewrite with each copy that `copies` gives new bytes for replaced
  // and, with `comment`, the comment replaced too: only the comment's end
  // records when no copy changes (replace_comment). invalid_argument when
  // nothing changes, or a comment is given for an archive that has none.
  // With `others` (entries of a ZIP or LHA archive's other kinds of
  // description, copies_of), those entries replaced in the same rewrite (a
  // comment only in a ZIP archive).
  void rewrite(const std::vector<std::optional<std::string>>& copies,
               const std::optional<std::string>& comment, store::ReplacementBatch& batch,
               std::error_code& ec, const std::vector<NewContent>& others = {});

  // Every copy of the description named `member` in a ZIP or LHA archive
  // (ZipArchive::copies_of, LhaArchive::copies_of); an archive of another
  // kind has none ("no MEMBER").
  OtherCopies copies_of(std::string_view member);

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
};

// The description of the archive at `path`, or the reason it is left as it
// is. Reads only.
DescriptionEntry read_uploaded_description(const std::string& path);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_UPLOADED_ARCHIVE_H_
