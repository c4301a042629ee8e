// An ARJ archive's description (its FILE_ID.DIZ member): finding it,
// decoding it, and writing the archive anew with only that member replaced.
//
// The headers are walked (arj_header.h) from the main header to the end
// header. A header that does not hold together, or a member whose data runs
// past the file's end, leaves the archive as it is, as does whatever a stored
// member written back would break: more than one volume, a member continued
// across volumes, a garbled description, a secured archive or one with a
// security envelope, chapters, and bytes after the end header. Methods 1 to
// 3 are LHA's -lh6- coding, decoded by liblhasa; method 4 by the unpack
// layer. Reading decodes at most kMaxEntryRead bytes of the one member,
// whatever its header declares, and checks its CRC.
#ifndef QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_
#define QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "archive/zip_archive.h"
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
  // self-extractor's program, or 0), and reads its description. Never fails:
  // what keeps the archive from being used is in description().
  static ArjArchive open(const std::string& path, std::uint64_t offset);
  ArjArchive(ArjArchive&&) noexcept;
  ArjArchive& operator=(ArjArchive&&) noexcept;
  ~ArjArchive();

  const DescriptionEntry& description() const;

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

 private:
  struct State;
  explicit ArjArchive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ARJ_ARCHIVE_H_
