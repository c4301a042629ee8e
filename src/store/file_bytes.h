// The bytes of one open regular file, for readers that ask for pieces of it
// at offsets (an archive's headers, its directory, a member's data) and may
// ask for the same bytes more than once: each byte comes from the host once
// while it fits in memory, in as few reads as the file allows.
//
// A file of up to kWholeFile bytes is read whole, in one read, at the first
// ask. A larger one is read in blocks of kBlock bytes, up to kHeldBytes of
// them held (the least recently used given up first), each run of missing
// blocks that one ask needs read in one read; an ask of kHeldBytes or more
// is read straight from the file into the caller's memory, held nowhere.
// Nothing is ever read past the size the file had when it was opened, so a
// huge or growing file is never read whole.
//
// The size is the one the status taken at the open gives: a rewrite that
// checks the name against that status (store::ReplacementBatch) replaces only
// the file these bytes were read from, as they were read.
#ifndef QUORVINE_STORE_FILE_BYTES_H_
#define QUORVINE_STORE_FILE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::store {

class FileBytes {
 public:
  // The largest file read whole.
  static constexpr std::size_t kWholeFile = 1 << 20;
  // A larger file's pieces, and how many bytes of them are held.
  static constexpr std::size_t kBlock = 1 << 14;
  static constexpr std::size_t kHeldBytes = 1 << 20;

  FileBytes() = default;
  // `file` is open for reading; `status` is its status, taken when it was
  // opened (File::open_regular_source gives it).
  FileBytes(host::File file, const host::FileStatus& status);
  // The same, the status asked of the host now.
  explicit FileBytes(host::File file);
  FileBytes(FileBytes&&) noexcept = default;
  FileBytes& operator=(FileBytes&&) noexcept = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  bool is_open() const { return file_.is_open(); }
  // The status taken when the file was opened, and the size it gives.
  const host::FileStatus& status() const { return status_; }
  std::uint64_t size() const { return status_.size; }

  // Copies up to `length` bytes at `offset` to `data`: fewer only where the
  // file ends (at its size, or earlier where a read found it shorter), none
  // past it. A refusal of the host is in `ec` and gives 0 bytes; nothing
  // read by the failed ask is kept, so a later ask reads the file again.
  std::size_t read(std::uint64_t offset, char* data, std::size_t length, std::error_code& ec);
  // The same as a string.
  std::string read(std::uint64_t offset, std::size_t length, std::error_code& ec);

  // Closes the file (Windows renames nothing over an open file); what is
  // held stays readable, nothing else is.
  void close() { file_.close(); }

 private:
  struct Block {
    std::uint64_t index = 0;
    std::uint64_t last_use = 0;
    std::string bytes;  // kBlock bytes, fewer where the file ends
  };

  std::size_t read_whole(std::uint64_t offset, char* data, std::size_t length, std::error_code& ec);
  std::size_t read_blocks(std::uint64_t offset, char* data, std::size_t length,
                          std::error_code& ec);
  // Reads the blocks [first, last] into the held ones, in one read.
  bool fill(std::uint64_t first, std::uint64_t last, std::error_code& ec);
  Block* held(std::uint64_t index);

  host::File file_;
  host::FileStatus status_;
  bool whole_read_ = false;  // whole_ holds what the file held up to its size
  std::string whole_;
  std::vector<Block> blocks_;
  std::uint64_t uses_ = 0;
};

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_FILE_BYTES_H_
