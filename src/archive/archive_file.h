// The archive's file as libzip reads and writes it: a zip_source built on
// host::File for reading and on store::Replacement for writing, so every
// system call stays in the host layer.
//
// Writing never touches the archive itself: libzip's new archive goes into a
// temporary file beside it (the host's naming, swept like every other
// replacement's, readable by the owner alone until then), which on libzip's
// commit is added to a batch of replacements (store::ReplacementBatch): the
// batch forces it to disk, gives it the archive's owner, group, mode and
// modification time, and renames it over the archive, only if the name still
// holds the file that was read, as it was read. A kill or a full disk leaves
// the old archive or the new one, never a torn one. The bytes in front of the
// first entry (a self-extractor's program) are copied first, so every offset
// libzip writes counts them.
#ifndef QUORVINE_ARCHIVE_ARCHIVE_FILE_H_
#define QUORVINE_ARCHIVE_ARCHIVE_FILE_H_

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "archive/zip_headers.h"
#include "host/file_system.h"
#include "store/replacement.h"

namespace quorvine::archive {

class ArchiveFile {
 public:
  // `file` is the archive at `path`, open for reading, `size` bytes long.
  ArchiveFile(const std::string& path, host::File file, std::uint64_t size);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Reads the archive's own central directory (its comment is
  // `comment_length` bytes long): whether its entries overlap, and where the
  // first one begins, which is what the new archive keeps in front of its
  // entries. Apart from kApart the file is not to be written anew.
  EntryLayout read_layout(std::size_t comment_length);

  // A new source over this file; the object must outlive it (freeing the
  // source leaves the object alone). Null, with `error` set, when libzip
  // cannot make one.
  zip_source_t* make_source(zip_error_t* error);

  // An entry as libzip read it from this file.
  struct EntryTime {
    std::string name;  // raw bytes
    std::time_t mtime = 0;
  };
  // Before the new archive takes the name, the MS-DOS time and date fields
  // of this file's entries (`entries`, libzip's view of them in order; the
  // archive comment is `comment_length` bytes in both files) are put back
  // into the new archive's central and local headers wherever libzip wrote
  // others. libzip keeps an entry's time only as a time_t, so fields that
  // name no calendar date (1980-00-00) would otherwise come back changed.
  // A field is put back only when both files' directories hold the same
  // names in the same order as `entries` and the old fields give the time
  // libzip read; otherwise the new archive stays as libzip wrote it.
  void keep_dos_times(std::vector<EntryTime> entries, std::size_t comment_length);

  // This file's central directory as it stands, its archive comment being
  // `comment_length` bytes long (read_central_directory); nothing when it
  // cannot be read or does not hold together.
  std::optional<std::vector<CentralEntry>> central_directory(std::size_t comment_length);

  // Where libzip's commit of a new archive puts it; to be set before
  // libzip writes. The batch must outlive the commit.
  void write_into(store::ReplacementBatch& batch) { batch_ = &batch; }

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
  zip_int64_t write(const char* data, std::size_t length);
  zip_int64_t flush();
  zip_int64_t seek_read(void* data, zip_uint64_t length);
  zip_int64_t seek_write(void* data, zip_uint64_t length);
  zip_int64_t put_back_dos_times();
  // Whether `entries` hold the names of `kept`, in its order.
  static bool same_names(const std::vector<CentralEntry>& entries,
                         const std::vector<EntryTime>& kept);
  // The time and date fields `was` held, written over those of `now` in the
  // new archive's central and local headers.
  zip_int64_t put_back_fields(const CentralEntry& was, const CentralEntry& now);
  zip_int64_t begin_write();
  zip_int64_t commit_write();

  // libzip reads and writes in small pieces; both sides go to the host in
  // pieces of this size.
  static constexpr std::size_t kBufferSize = 1 << 20;

  host::PathParts parts_;
  host::File file_;
  std::uint64_t size_;
  host::FileStatus opened_;        // the file as it was when opened
  std::uint64_t kept_prefix_ = 0;  // the bytes in front of the first entry
  std::uint64_t position_ = 0;     // where libzip reads next
  std::vector<char> buffered_;     // the archive's bytes from buffer_start_ on
  std::uint64_t buffer_start_ = 0;

  store::Replacement replacement_;
  store::ReplacementBatch* batch_ = nullptr;
  std::uint64_t write_position_ = 0;  // where libzip writes next
  std::uint64_t write_end_ = 0;       // the new archive's length so far
  std::vector<char> pending_;         // bytes for pending_start_ on, not yet written
  std::uint64_t pending_start_ = 0;
  std::vector<EntryTime> kept_times_;
  std::size_t comment_length_ = 0;
  zip_error_t error_;
  std::error_code host_error_;
};

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ARCHIVE_FILE_H_
