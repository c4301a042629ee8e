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

#include "host/file_system.h"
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

// Up to `length` bytes of `file` (of `size` bytes) at `offset`: fewer at
// its end, none past it or when a read fails (then `ec` says why).
std::string read_at(host::File& file, std::uint64_t size, std::uint64_t offset, std::size_t length,
                    std::error_code& ec);

// The archive at `path`, read through `file` (`size` bytes; `opened` its
// status when it was read), written to a new replacement with each of
// `splices` (in order of offset, none overlapping) in place of its stretch;
// then `file` is closed and the replacement added to `batch`. A failure
// sets `ec` and leaves no new file.
void stage_spliced(host::File& file, std::uint64_t size, const host::FileStatus& opened,
                   const std::string& path, const std::vector<Splice>& splices,
                   store::ReplacementBatch& batch, std::error_code& ec);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_SPLICED_REWRITE_H_
