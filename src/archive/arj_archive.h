// An ARJ archive's description (its FILE_ID.DIZ member, or another name's
// copies) and its archive comment: finding them, decoding them, and writing
// the archive anew with only those replaced.
//
// The headers are walked (arj_header.h) from the main header to the end
// header. A header that does not hold together, or a member whose data runs
// past the file's end, leaves the archive as it is, as does whatever a stored
// member written back would break: more than one volume, a member continued
// across volumes, a garbled description, a secured archive or one with a
// security envelope, chapters, and bytes after the end header. Methods 1 to
// 3 are LHA's -lh6- coding, decoded by liblhasa; method 4 by the unpack
// layer. Reading decodes at most kMaxEntryRead bytes of each copy, whatever
// its header declares, and checks its CRC.
#ifndef QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_
#define QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/zip_archive.h"
#include "store/file_bytes.h"
#include "store/replacement.h"

namespace quorvine::archive {

inline constexpr char kNotArj[] = "not a readable ARJ archive";
inline constexpr char kDamagedArj[] = "a damaged ARJ archive";
inline constexpr char kArjVolumes[] = "a multi-volume ARJ archive";
inline constexpr char kArjSplitMember[] = "a member split across volumes";
inline constexpr char kArjSecured[] = "a secured ARJ archive";
inline constexpr char kArjChapters[] = "an ARJ archive with chapters";
inline constexpr char kArjAfterEnd[] = "bytes after the ARJ archive's end";

class ArjArchive {
 public:
  // Opens the archive at `path`, its main header at `offset` (after a
  // self-extractor's program, or 0), and reads the copies of `member`.
  // Never fails: what keeps the archive from being used is in description().
  static ArjArchive open(const std::string& path, std::uint64_t offset,
                         std::string_view member = kDescriptionMember);
  // The same over `bytes`, those of the archive at `path` open for reading
  // (what the caller read of them is not read again).
  static ArjArchive open(store::FileBytes bytes, const std::string& path, std::uint64_t offset,
                         std::string_view member = kDescriptionMember);
  ArjArchive(ArjArchive&&) noexcept;
  ArjArchive& operator=(ArjArchive&&) noexcept;
  ~ArjArchive();

  // The chosen copy, and every copy (as ZipArchive::copies gives them).
  const DescriptionEntry& description() const;
  const DescriptionCopies& copies() const;

  // The archive comment as the main header holds it (empty when it has
  // none, or when the archive is one this program must not write anew).
  std::string_view comment() const;

  // Writes the archive anew: every byte before the description member and
  // after it copied as it is (a self-extractor's program, the main header,
  // every other member, the end header), the member itself replaced by a
  // stored one holding `bytes` under the same header otherwise (name, time
  // stamps, attributes, comment, extended headers). The new file, readable
  // by its owner alone until it takes the name, is added to `batch` as
  // ZipArchive::replace_description adds its own. On failure (`ec` holds the
  // host's refusal, or io_error) nothing is added and the archive is as it
  // was. Only for a usable description, and only once.
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);
  // The same with each copy that `bytes` gives new bytes for replaced so,
  // in the one new file; every other member stays as it is. With `comment`,
  // the archive comment is replaced by it in the same rewrite (as
  // replace_comment replaces it).
  void replace_copies(const std::vector<std::optional<std::string>>& bytes,
                      store::ReplacementBatch& batch, std::error_code& ec,
                      std::optional<std::string_view> comment = std::nullopt);
  // The same with only the archive comment replaced by `comment`: the main
  // header written anew with its CRC (arj::with_comment), every member's
  // headers and data copied as they are. For any archive this program may
  // write anew, whatever its description; invalid_argument for another, or
  // for a comment the main header cannot hold.
  // Every copy of the description named `member`, as ZipArchive::copies_of.
  OtherCopies copies_of(std::string_view member);
  // One rewrite with the description's copies that `bytes` gives new bytes
  // for, the members of `others` (from copies_of) and, with `comment`, the
  // comment replaced; for any archive whose headers could be walked.
  void replace_entries(const std::vector<std::optional<std::string>>& bytes,
                       const std::vector<NewContent>& others,
                       std::optional<std::string_view> comment, store::ReplacementBatch& batch,
                       std::error_code& ec);
  void replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                       std::error_code& ec);

 private:
  struct State;
  explicit ArjArchive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_
