// The rewrite the LHA and ARJ layers share: the archive written anew from
// the file it was read from, some stretches of it replaced and every other
// byte copied as it stands.
#ifndef QUORVINE_ARCHIVE_SPLICED_REWRITE_H_
#define QUORVINE_ARCHIVE_SPLICED_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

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

// The archive at `path`, read through `bytes` (whose status is the file's
// when it was opened), written to a new replacement with each of `splices`
// (in order of offset, none overlapping) in place of its stretch, every other
// byte copied from `bytes`; then the file is closed and the replacement
// added to `batch`, to replace the file only if the name still holds it as
// it was opened. A failure sets `ec` and leaves no new file.
void stage_spliced(store::FileBytes& bytes, const std::string& path,
                   const std::vector<Splice>& splices, store::ReplacementBatch& batch,
                   std::error_code& ec);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_SPLICED_REWRITE_H_
