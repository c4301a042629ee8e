// The description of an archive this program reads but never rewrites: RAR
// 4, RAR 5 and 7z, read through libarchive.
//
// Each archive is opened with the one reader its signature names (never
// libarchive's own guess, which takes a RAR archive that stores a ZIP
// archive at its end for that ZIP archive). Its description is the entry
// that the entry rule picks (entry_choice.h), and its copies those the
// copies rule finds (description_copies.h); only when it has none, the
// first ZIP archive it holds by the same rule, of at most kMaxNestedZip
// bytes, is read into memory and its description and copies taken, one
// level deep.
// At most kMaxEntryRead bytes of a description are read, whatever its header
// declares; libarchive and libzip check its CRC.
#ifndef QUORVINE_ARCHIVE_PACKED_ARCHIVE_H_
#define QUORVINE_ARCHIVE_PACKED_ARCHIVE_H_

#include <cstddef>
#include <string>

#include "archive/description_copies.h"
#include "archive/format_sniff.h"
#include "archive/zip_archive.h"
#include "store/file_bytes.h"

namespace quorvine::archive {

// The largest ZIP archive inside one that is read for its description.
inline constexpr std::size_t kMaxNestedZip = 8u << 20;

// The description of the archive at `path`, which is of `kind` (kRar4, kRar5
// or k7z), and every copy of it, each with `read_only` set; or the reason
// none can be read. Reads only.
struct PackedDescription {
  DescriptionEntry description;
  DescriptionCopies copies;
};
PackedDescription read_packed(const std::string& path, ArchiveKind kind);
// The same over `bytes`, those of the archive open for reading: what was
// read of them already is not read again.
PackedDescription read_packed(store::FileBytes& bytes, ArchiveKind kind);
// Its description alone.
DescriptionEntry read_packed_description(const std::string& path, ArchiveKind kind);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_PACKED_ARCHIVE_H_
