// A ZIP archive's central directory read straight from its bytes: each
// entry's name, its MS-DOS time and date fields as stored, and where its
// central and local headers stand. Pure functions; the bytes come through a
// reader, so only the end record, the ZIP64 records and the directory itself
// are ever asked for.
//
// The archive comes from an uploader: every length and offset in it is
// checked against the file's size before it is used, and a directory that
// does not hold together is no directory (nothing comes back).
#ifndef QUORVINE_ARCHIVE_ZIP_HEADERS_H_
#define QUORVINE_ARCHIVE_ZIP_HEADERS_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::archive {

struct CentralEntry {
  std::string name;  // raw bytes
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint64_t central_offset = 0;  // where its central header begins
  std::uint64_t local_offset = 0;    // where its local header begins
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint32_t crc = 0;
  std::uint16_t flags = 0;   // the general purpose bit flag
  std::uint16_t method = 0;  // the compression method
  std::string header = {};   // the central header as stored, name, extra and comment included
};

// Where an archive's central directory and end records stand.
struct ZipDirectory {
  std::vector<CentralEntry> entries;  // in the directory's order
  std::uint64_t offset = 0;           // where the central directory begins
  std::uint64_t end_at = 0;           // where the end record begins
  bool zip64 = false;                 // a ZIP64 end record and its locator stand before it
  std::string end_record;             // the end record, its comment included
};

// Where the time and date fields stand in each header (time, then date).
inline constexpr std::uint64_t kCentralTimeField = 12;
inline constexpr std::uint64_t kLocalTimeField = 10;
// A local header up to its name.
inline constexpr std::size_t kLocalHeaderSize = 30;

// Reads `length` bytes at `offset`; fewer when the file ends there, or none
// when the read fails.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The central directory of a file of `size` bytes whose archive comment is
// `comment_length` bytes long, so the end record stands at exactly
// size - 22 - comment_length: a comment holding something that looks like an
// end record is never taken for one. ZIP64 end records are followed when the
// locator is there. Nothing when the records or any header are out of
// bounds or inconsistent.
std::optional<std::vector<CentralEntry>> read_central_directory(std::uint64_t size,
                                                                std::size_t comment_length,
                                                                const ReadAt& read_at);
// The same with where the directory and the end records stand.
std::optional<ZipDirectory> read_zip_directory(std::uint64_t size, std::size_t comment_length,
                                               const ReadAt& read_at);

// The length of the archive comment of a file of `size` bytes: the last
// end record signature whose comment length reaches exactly to the file's
// end. Nothing when no end record stands so.
std::optional<std::size_t> end_comment_length(std::uint64_t size, const ReadAt& read_at);

// Where the entries' bytes lie against one another.
enum class EntryLayout { kApart, kOverlapping, kUnreadable };

// Whether the extents of `entries` (as read_central_directory gave them)
// overlap one another or the central directory, which begins at the first
// entry's central header. An entry's extent is its local header, name, extra
// field and compressed data, the name and extra lengths as its local header
// (read through `read_at`) gives them; a data descriptor after the data is
// no part of it. kUnreadable when a local header is not there.
EntryLayout entry_layout(const std::vector<CentralEntry>& entries, const ReadAt& read_at);

// True when `header` (at least the 30 fixed bytes and the name) is a local
// header for an entry named `name`.
bool is_local_header_of(std::string_view header, std::string_view name);

// The time libzip gives MS-DOS fields when the local time zone is UTC: the
// fields are taken as they stand and normalised as mktime() does, so
// 1980-00-00 is 1979-11-30 and 25:61:62 runs into the next day.
std::time_t dos_fields_as_utc(std::uint16_t dos_time, std::uint16_t dos_date);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ZIP_HEADERS_H_
