// The rewrite the LHA and ARJ layers share: the archive written anew from
// the file it was read from, some stretches of it replaced and every other
// byte copied as it stands.
#ifndef QUORVINE_ARCHIVE_SPLICED_REWRITE_H_
#define QUORVINE_ARCHIVE_SPLICED_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "archive/zip_splice.h"
#include "store/file_bytes.h"
#include "store/replacement.h"

namespace quorvine::archive {

// One stretch of the archive written anew: [offset, offset + length)
// replaced by `bytes`.
struct Splice {
  std::uint64_t offset;
  std::uint64_t length;
  std::string bytes;
  bool operator<(const Splice& other) const { return offset < other.offset; }
};

// What a rewrite puts in: `others`, then each copy `texts` gives new bytes
// for, as the member `copy_members` names for it.
std::vector<NewContent> contents_with_copies(const std::vector<std::optional<std::string>>& texts,
                                             const std::vector<std::size_t>& copy_members,
                                             const std::vector<NewContent>& others);

// The archive at `path`, read through `bytes` (whose status is the file's
// when it was opened), written to a new replacement with each of `splices`
// (none overlapping another, in any order) in place of its stretch, every
// other byte copied from `bytes`; then the file is closed and the
// replacement added to `batch`, to replace the file only if the name still
// holds it as it was opened. Two splices at one offset (one member given
// twice) are refused with invalid_argument. A failure sets `ec` and leaves
// no new file.
void stage_spliced(store::FileBytes& bytes, const std::string& path, std::vector<Splice> splices,
                   store::ReplacementBatch& batch, std::error_code& ec);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_SPLICED_REWRITE_H_
