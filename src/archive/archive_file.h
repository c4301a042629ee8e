// The archive's file: a zip_source built on its bytes (store::FileBytes) for
// libzip to read, and the writer of the archive anew from a splice plan
// (zip_splice.h), so every system call stays in the host layer and the
// archive's bytes are read from it once however often libzip and the
// layout's reader ask for them.
//
// Writing never touches the archive itself: the new archive goes into a
// temporary file beside it (the host's naming, swept like every other
// replacement's, readable by the owner alone until then), which is then added
// to a batch of replacements (store::ReplacementBatch): the batch forces it to
// disk, gives it the archive's owner, group, mode and modification time, and
// renames it over the archive, only if the name still holds the file that was
// read, as it was read. A kill or a full disk leaves the old archive or the
// new one, never a torn one.
#ifndef QUORVINE_ARCHIVE_ARCHIVE_FILE_H_
#define QUORVINE_ARCHIVE_ARCHIVE_FILE_H_

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "archive/zip_headers.h"
#include "archive/zip_splice.h"
#include "store/file_bytes.h"
#include "store/replacement.h"

namespace quorvine::archive {

class ArchiveFile {
 public:
  // `bytes` are those of the archive at `path`, open for reading.
  ArchiveFile(const std::string& path, store::FileBytes bytes);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Reads the archive's own central directory and local headers (its
  // comment is `comment_length` bytes long): what a splice needs of it, or
  // why it cannot be written anew.
  LayoutProblem read_layout(std::size_t comment_length);
  // The archive comment's length as the end record gives it (end_comment_length),
  // 0 when none is found.
  std::size_t comment_length();
  // What read_layout read; only after it found no problem.
  const ZipLayout& layout() const { return layout_; }

  // A new source over this file; the object must outlive it (freeing the
  // source leaves the object alone). Null, with `error` set, when libzip
  // cannot make one.
  zip_source_t* make_source(zip_error_t* error);

  // This file's central directory as it stands, its archive comment being
  // `comment_length` bytes long (read_central_directory); nothing when it
  // cannot be read or does not hold together.
  std::optional<std::vector<CentralEntry>> central_directory(std::size_t comment_length);

  // Writes the new archive `plan` lays out into a temporary file beside this
  // one and adds it to `batch`, to replace this file if it still stands as it
  // was opened. The file is closed by then (Windows renames nothing over an
  // open file). On failure `ec` holds the host's refusal (io_error when this
  // file ends before the plan does); nothing is added, the archive is as it
  // was.
  void write_plan(const SplicePlan& plan, store::ReplacementBatch& batch, std::error_code& ec);

  // The host's refusal behind the last command that failed, if the host
  // refused; clear when libzip failed on its own.
  std::error_code host_error() const { return host_error_; }

 private:
  // libzip's C frames are never unwound: whatever the handling throws comes
  // back as libzip's error.
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) noexcept;
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t fail(int zip_error, std::error_code ec);
  zip_int64_t read(char* data, std::size_t length);
  zip_int64_t seek_read(void* data, zip_uint64_t length);

  // The new archive's copied stretches are read in pieces of this size.
  static constexpr std::size_t kCopyPiece = 1 << 20;

  host::PathParts parts_;
  store::FileBytes bytes_;      // its status is the file's as it was when opened
  std::uint64_t position_ = 0;  // where libzip reads next
  ZipLayout layout_;
  zip_error_t error_;
  std::error_code host_error_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ARCHIVE_FILE_H_
