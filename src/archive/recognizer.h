// What a file is, told by its content and never by its name: an archive of a
// kind this program knows, and whether it can be read as one. The archive
// mode and the preview both ask here, so they never disagree about a file.
//
// Recognition reads the file's first bytes and its end (where a ZIP archive
// keeps its end record), never the whole file. The bytes come from an
// uploader: every offset is checked against the file's size before it is
// followed.
#ifndef QUORVINE_ARCHIVE_RECOGNIZER_H_
#define QUORVINE_ARCHIVE_RECOGNIZER_H_

#include <cstdint>
#include <string_view>
#include <system_error>

#include "archive/format_sniff.h"
#include "archive/zip_headers.h"
#include "host/file_system.h"
#include "store/file_bytes.h"

namespace quorvine::archive {

// A ZIP archive with bytes in front of it (a self-extractor's stub) whose
// offsets count from the archive's own start, not the file's.
inline constexpr char kOffsetsInFront[] = "its offsets do not allow for the bytes in front";

struct Recognition {
  ArchiveKind kind = ArchiveKind::kNone;
  // Why an archive of `kind` is left as it is without being opened (one of
  // the reasons of zip_archive.h, kOffsetsInFront, or for a kind this program
  // does not clean the reason that names it); empty when it can be read as
  // its kind, and for kNone.
  std::string_view left_as_it_is;
  // Where an LHA archive's first member header, or an ARJ archive's main
  // header, begins.
  std::uint64_t offset = 0;

  bool readable() const { return kind != ArchiveKind::kNone && left_as_it_is.empty(); }
};

// The core, over a file of `size` bytes read through `read_at`.
//
// An ARJ main header at the file's start makes an ARJ archive, whatever
// its end holds. A ZIP archive is found by its end record: the signature where the comment
// length it holds reaches exactly to the end of the file, on one disk. It is
// readable when its central directory stands where the end record (or the
// ZIP64 end record its locator names) says, ending at that record or before
// it; bytes in front are then allowed for. When the directory stands instead
// as many bytes further on as lie in front of the archive, the offsets do
// not allow for them (kOffsetsInFront). Any other end record, or a file that
// begins with a local header and has no end record, is a ZIP archive that
// cannot be read (kNotZip). A file without a ZIP end record is then told by
// its first bytes (format_sniff.h): an LHA or ARJ archive, readable as far as told,
// or another kind, left as it is with its kind named. Everything else is
// kNone. A readable archive may still be refused by the reader, which looks
// at every entry.
Recognition recognize(std::uint64_t size, const ReadAt& read_at);

// The same over a whole file in memory.
Recognition recognize_bytes(std::string_view bytes);

// The same over an open file of `size` bytes; `ec` holds the host's refusal
// when a read fails (the result is then kNone).
Recognition recognize_file(host::File& file, std::uint64_t size, std::error_code& ec);
// The same over `bytes`, which keep what was read for the archive's reader.
Recognition recognize_file(store::FileBytes& bytes, std::error_code& ec);

// A reader of `bytes` for the header parsers: the host's refusal of a read
// is kept in `ec`, and every later read gives nothing.
ReadAt reader_of(store::FileBytes& bytes, std::error_code& ec);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_RECOGNIZER_H_
