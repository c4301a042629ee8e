// An LHA archive's description (its FILE_ID.DIZ member): finding it,
// reading it through liblhasa's decoders, and writing the archive anew with
// only that member replaced.
//
// The members are found by walking their headers (lha_header.h) from the
// first one on; a header that does not hold together, or a member whose data
// runs past the file's end, leaves the archive as it is. Reading decodes at
// most kMaxEntryRead bytes of the one member, whatever its header declares,
// and checks its CRC.
#ifndef QUORVINE_ARCHIVE_LHA_ARCHIVE_H_
#define QUORVINE_ARCHIVE_LHA_ARCHIVE_H_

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

inline constexpr char kNotLha[] = "not a readable LHA archive";
inline constexpr char kDamagedLha[] = "damaged LHA archive";

class LhaArchive {
 public:
  // Opens the archive at `path`, its first header at `offset` (after a
  // self-extractor's program, or 0), and reads its description. Never fails:
  // what keeps the archive from being used is in description().
  static LhaArchive open(const std::string& path, std::uint64_t offset,
                         std::string_view member = kDescriptionMember);
  // The same over `bytes`, those of the archive at `path` open for reading
  // (what the caller read of them is not read again).
  static LhaArchive open(store::FileBytes bytes, const std::string& path, std::uint64_t offset,
                         std::string_view member = kDescriptionMember);
  LhaArchive(LhaArchive&&) noexcept;
  LhaArchive& operator=(LhaArchive&&) noexcept;
  ~LhaArchive();

  // The chosen copy, and every copy (as ZipArchive::copies gives them).
  const DescriptionEntry& description() const;
  const DescriptionCopies& copies() const;

  // Writes the archive anew: every byte before the description member and
  // after it copied as it is (a self-extractor's program, every other
  // member, whatever follows the last), the member itself replaced by a
  // stored one holding `bytes` under the same header otherwise (level, name
  // field, time stamp, attributes, OS byte, extended headers). The new file,
  // readable by its owner alone until it takes the name, is added to `batch`
  // as ZipArchive::replace_description adds its own. On failure (`ec` holds
  // the host's refusal, or io_error) nothing is added and the archive is as
  // it was. Only for a usable description, and only once.
  void replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                           std::error_code& ec);
  // The same with each copy that `bytes` gives new bytes for replaced so,
  // in the one new file; every other member stays as it is.
  void replace_copies(const std::vector<std::optional<std::string>>& bytes,
                      store::ReplacementBatch& batch, std::error_code& ec);
  // Every copy of the description named `member`, as ZipArchive::copies_of.
  OtherCopies copies_of(std::string_view member);
  // One rewrite with the description's copies that `bytes` gives new bytes
  // for and the members of `others` (from copies_of) replaced so; for any
  // archive whose members could be walked.
  void replace_entries(const std::vector<std::optional<std::string>>& bytes,
                       const std::vector<NewContent>& others, store::ReplacementBatch& batch,
                       std::error_code& ec);

 private:
  struct State;
  explicit LhaArchive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_LHA_ARCHIVE_H_
