// What kind of archive a file is, told from its first bytes alone, never
// from its name. Pure functions.
//
// An LHA archive is told by a valid member header: at the start, or after a
// self-extractor's program within the first kStubScanLength bytes. An ARJ
// archive is told by its main header, its CRC right: at the start, or after
// a program within the first kArjStubScanLength bytes. The other kinds are
// told by their signatures so that the reason an archive is left as it is
// can name its kind. A ZIP
// archive is told by its end record, which the ZIP reader finds: that test
// comes first (recognizer.h), so a ZIP that stores an LHA archive stays a ZIP.
#ifndef QUORVINE_ARCHIVE_FORMAT_SNIFF_H_
#define QUORVINE_ARCHIVE_FORMAT_SNIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvine::archive {

// Every kind of archive told by content. A ZIP archive is told by the
// recognizer (recognizer.h); the others here.
enum class ArchiveKind { kNone, kZip, kLha, kArj, k7z, kRar4, kRar5, kArc, kZoo, kPak, kHa, kAce };

// How far into a file a self-extractor's program may reach.
inline constexpr std::size_t kStubScanLength = 65536;
// The same for ARJ's self-extractors, whose programs are larger.
inline constexpr std::size_t kArjStubScanLength = 262144;
// How many of a file's first bytes sniff_archive wants (fewer when the file
// is shorter): the stub scan and one whole header after it.
std::size_t sniff_length();

struct Sniffed {
  ArchiveKind kind = ArchiveKind::kNone;
  std::uint64_t offset =
      0;  // where an LHA archive's first header, or an ARJ one's main header, begins
};

// True when `head` begins with an ARJ main header whose CRC is right.
bool is_arj_at_start(std::string_view head);

// The kind of the file whose first bytes are `head` (sniff_length() of them,
// or the whole file when it is shorter): never kZip, kNone when none.
Sniffed sniff_archive(std::string_view head);

// "ZIP", "LHA", "7z"...; empty for kNone.
std::string_view kind_name(ArchiveKind kind);

// The kind as a message names it, with its article: "a 7z archive".
std::string kind_phrase(ArchiveKind kind);

// The reason a file of a kind this program does not clean is left as it is:
// "a 7z archive (QUORVINE cleans ZIP, LHA and ARJ)"; empty for kNone, kZip,
// kLha, kArj.
std::string_view kind_reason(ArchiveKind kind);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_FORMAT_SNIFF_H_
