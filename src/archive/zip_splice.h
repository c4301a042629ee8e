// A ZIP archive written anew by splicing: the new file is laid out as pieces,
// each either a run of the old file's bytes copied as they stand or new bytes.
// Pure functions; the old file is read through a reader (zip_headers.h), and
// the caller copies the pieces.
//
// Whatever is not being changed is copied raw: the bytes in front of the first
// entry (a self-extractor's program), every untouched entry's local header and
// data (every flag bit of it, reserved ones included), every byte between
// entries (data descriptors, whatever else stands there) and the archive
// comment. What changes is written here: the new entries (deflated, under
// their old local header's name, time and date, their old central header's
// attributes and comment), a new central directory (each header as stored but
// for its local offset, and for a new entry its method, sizes and CRC), and
// the end records, with ZIP64 records where the numbers need them or the old
// archive had them.
#ifndef QUORVINE_ARCHIVE_ZIP_SPLICE_H_
#define QUORVINE_ARCHIVE_ZIP_SPLICE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_headers.h"

namespace quorvine::archive {

// An entry as a splice needs it.
struct SplicedEntry {
  CentralEntry central;
  std::string local;           // its local header: the fixed part, name and extra
  std::uint64_t data_end = 0;  // where its compressed data ends
  std::size_t descriptor = 0;  // the length of its data descriptor, 0 when none was found
};

// What a splice reads of an archive.
struct ZipLayout {
  std::vector<SplicedEntry> entries;  // in the central directory's order
  std::uint64_t directory_offset = 0;
  std::uint64_t end_at = 0;  // where the end record begins
  bool zip64 = false;        // ZIP64 end records stand before it
  std::string end_record;    // the end record, its comment included
};

// Why an archive's layout cannot be spliced.
enum class LayoutProblem {
  kNone,
  kUnreadable,   // no central directory, or a local header missing
  kOverlapping,  // entries overlap one another or the directory
  kNamesDiffer,  // a local header names its entry otherwise than the directory
};

struct LayoutRead {
  ZipLayout layout;  // only with kNone
  LayoutProblem problem = LayoutProblem::kNone;
};

// The layout of a file of `size` bytes whose archive comment is
// `comment_length` bytes long (read_zip_directory).
LayoutRead read_zip_layout(std::uint64_t size, std::size_t comment_length, const ReadAt& read_at);

// A piece of the new file: `length` bytes of the old file from `from`, or,
// when `length` is 0, `bytes`.
struct Piece {
  std::uint64_t from = 0;
  std::uint64_t length = 0;
  std::string bytes;
};
using SplicePlan = std::vector<Piece>;

// An entry (its index in ZipLayout::entries) that gets new content.
struct NewContent {
  std::size_t entry = 0;
  std::string_view bytes;
};

// The archive with each entry of `contents` holding its new bytes and every
// other byte as described above, and the archive comment `comment` when one
// is given (else the old one). Nothing when the new archive cannot be
// written in ZIP form (an extra field that would grow past its limit, an entry
// named twice or out of range, a comment of 65,536 bytes or more). Throws std::bad_alloc when the
// compressor runs out of memory.
std::optional<SplicePlan> splice_entries(const ZipLayout& layout,
                                         const std::vector<NewContent>& contents,
                                         std::optional<std::string_view> comment = std::nullopt);

// The archive with the comment `comment`: every byte before the end record
// kept, the end record written anew. Nothing for a comment of 65,536 bytes
// or more.
std::optional<SplicePlan> splice_comment(const ZipLayout& layout, std::string_view comment);

// The new file's bytes from the old file's (for tests and fuzzers).
std::string apply_plan(const SplicePlan& plan, std::string_view old_bytes);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ZIP_SPLICE_H_
