// A ZIP archive's description (its FILE_ID.DIZ entries): finding every copy,
// reading each, and writing the archive anew with only those entries' bytes
// (or only its comment) replaced.
//
// An archive comes from an uploader. Whatever it holds, opening it and
// reading its description reads at most kMaxEntryRead bytes of the entry and
// never writes; an archive that cannot be used as it stands is reported as
// "left as it is" with the reason, and nothing touches it. The entry is read
// through libzip, or, when PKZIP 1.x shrunk or imploded it (which libzip does
// not read), as stored and decoded by the unpack layer, into no more than its
// declared size, and its CRC checked.
#ifndef QUORVINE_ARCHIVE_ZIP_ARCHIVE_H_
#define QUORVINE_ARCHIVE_ZIP_ARCHIVE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/description_copies.h"
#include "archive/entry_choice.h"
#include "archive/zip_splice.h"
#include "base/description.h"
#include "host/file_system.h"
#include "store/file_bytes.h"
#include "store/replacement.h"

namespace quorvine::archive {

// A description of this many bytes or more is not used.
inline constexpr std::size_t kMaxDescriptionSize = kMaxDescriptionLength + 1;
// The most that is ever read of an entry.
inline constexpr std::size_t kMaxEntryRead = kMaxDescriptionRead;

// The reasons an archive is left as it is.
inline constexpr char kNoSuchFile[] = "no such file";
inline constexpr char kNotRegularFile[] = "not a regular file";
inline constexpr char kNotZip[] = "not a readable ZIP archive";
inline constexpr char kNoDescription[] = "no FILE_ID.DIZ";
inline constexpr char kUnsafeName[] = "unsafe name";
inline constexpr char kDirectory[] = "directory";
inline constexpr char kSymlink[] = "symlink";
inline constexpr char kEncrypted[] = "encrypted";
inline constexpr char kCompressionMethod[] = "compression method";
inline constexpr char kTooLarge[] = "32,768 bytes or more";
inline constexpr char kDamaged[] = "damaged FILE_ID.DIZ";
inline constexpr char kOverlap[] = "entries overlap";
inline constexpr char kChangedMeanwhile[] = "changed while it was being cleaned";
inline constexpr char kNameTwice[] = "two entries have the same name";
inline constexpr char kNamesDiffer[] = "its local and central headers name an entry differently";

// An archive held open from reading its description to writing it anew.
class ZipArchive {
 public:
  // Opens the archive at `path` and reads its description. Never fails:
  // what keeps the archive from being used is in description().
  static ZipArchive open(const std::string& path, std::string_view member = kDescriptionMember);
  // The same over `bytes`, those of the archive at `path` open for reading
  // (a caller that found it by a walk reads the very file it found; what
  // the caller read of them is not read again).
  static ZipArchive open(store::FileBytes bytes, const std::string& path,
                         std::string_view member = kDescriptionMember);
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // The chosen copy; its reason is the archive's when any copy is unusable.
  const DescriptionEntry& description() const;
  const DescriptionCopies& copies() const;

  // The archive comment as stored (empty when it has none or its
  // directory could not be read).
  std::string_view comment() const;

  // Writes the archive anew with the description's bytes replaced by `bytes`
  // (deflated, under the same name, with the entry's time stamp, attributes
  // and comment); every other entry's headers and data, every byte between
  // entries, the archive comment and every byte in front of the first entry
  // stay as they were. The new archive is added to `batch`
  // (store::ReplacementBatch), which gives it the old one's name, owner,
  // group, mode and modification time in one rename after it has reached the
  // disk, and only if the name still holds the file that was opened, as it
  // was then (not another file moved there, not this one written to). On
  // failure (`ec` holds the host's refusal, or io_error when the archive
  // itself cannot be copied) nothing is added and the archive is as it was.
  // Only for a usable description, and only once.
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);
  // The same with each copy (as copies() orders them) that `bytes` gives new
  // bytes for replaced, and every other as it was (spliced: zip_splice.h);
  // with `comment`, the archive comment replaced by it in the same rewrite.
  void replace_copies(const std::vector<std::optional<std::string>>& bytes,
                      store::ReplacementBatch& batch, std::error_code& ec,
                      std::optional<std::string_view> comment = std::nullopt);
  // Every copy of the description named `member` (FILE_ID.ANS, DESC.SDI),
  // found and read as copies() finds FILE_ID.DIZ's, with each copy's entry
  // for replace_entries; the copies' reason (kNoDescription when there are
  // none) when one cannot be used.
  OtherCopies copies_of(std::string_view member);
  // One rewrite with the description's copies that `bytes` gives new bytes
  // for, the entries of `others` (from copies_of) and, with `comment`, the
  // comment replaced: for any archive whose directory could be read.
  void replace_entries(const std::vector<std::optional<std::string>>& bytes,
                       const std::vector<NewContent>& others,
                       std::optional<std::string_view> comment, store::ReplacementBatch& batch,
                       std::error_code& ec);
  // The same with only the archive comment replaced by `comment`: every byte
  // before the end record stays as it is. For any archive whose directory
  // could be read, whatever its description.
  void replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                       std::error_code& ec);

 private:
  struct State;
  explicit ZipArchive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ZIP_ARCHIVE_H_
