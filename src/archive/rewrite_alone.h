// For tests and fuzzers: an archive's description replaced as the archive
// mode replaces it, in a batch of replacements of its own, committed at once.
#ifndef QUORVINE_ARCHIVE_REWRITE_ALONE_H_
#define QUORVINE_ARCHIVE_REWRITE_ALONE_H_

#include <string_view>
#include <system_error>

#include "host/disk.h"
#include "store/replacement.h"

namespace quorvine::archive {

// `archive` (a ZipArchive, LhaArchive or UploadedArchive) written anew with
// `bytes` as its description and put in its place: kFailed with the
// refusal when the new archive could not be written, else what the batch
// made of it.
template <typename Archive>
store::ReplacementBatch::Outcome rewrite_alone(host::Disk& disk, Archive& archive,
                                               std::string_view bytes) {
  store::ReplacementBatch batch(disk);
  std::error_code ec;
  archive.replace_description(bytes, batch, ec);
  if (ec) return {store::ReplacementBatch::Result::kFailed, ec};
  return batch.commit().at(0);
}

// The same on the system's disk.
template <typename Archive>
store::ReplacementBatch::Outcome rewrite_alone(Archive& archive, std::string_view bytes) {
  host::SystemDisk disk;
  return rewrite_alone(disk, archive, bytes);
}

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_REWRITE_ALONE_H_
