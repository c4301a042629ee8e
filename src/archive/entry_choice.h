// Which entry of an archive is its description, and what in an entry's name
// or attributes keeps it from being used. Pure functions over what the
// archive's directory says; nothing here reads the archive.
#ifndef QUORVINE_ARCHIVE_ENTRY_CHOICE_H_
#define QUORVINE_ARCHIVE_ENTRY_CHOICE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvine::archive {

// The member an archive's description is.
inline constexpr char kDescriptionMember[] = "FILE_ID.DIZ";

// The index of the description among `names` (the entries' names in archive
// order): an entry whose last path component is FILE_ID.DIZ in any case,
// trailing separators ignored (so a folder of that name counts, and is then
// refused as a directory). One in the archive's root comes before one in a
// folder, a shallower folder before a deeper one, and the archive's order
// decides among equals. Slash and backslash both separate folders. Nothing
// when no entry is named so.
// `member` is the name looked for (FILE_ID.DIZ by default; any case matches).
std::optional<std::size_t> choose_description(const std::vector<std::string_view>& names,
                                              std::string_view member = kDescriptionMember);

// The indices of every entry of `names` whose last path component is
// `member` in any case (as choose_description matches it), in archive order:
// each copy a board that matches the base name anywhere may take.
std::vector<std::size_t> description_copies(const std::vector<std::string_view>& names,
                                            std::string_view member = kDescriptionMember);

// The index of the first ZIP archive among `names` by the same rule: an
// entry whose last path component ends in ".zip" in any case, one in the
// archive's root first. Nothing when there is none.
std::optional<std::size_t> choose_nested_zip(const std::vector<std::string_view>& names);

// True when extracting `name` as it stands could reach outside the folder it
// is extracted into: a ".." component, or a name that begins at a root
// ('/' or '\') or with a drive ("C:").
bool is_unsafe_name(std::string_view name);

// What the entry's attributes make of it. `external` is the entry's external
// attributes as stored: the MS-DOS attribute byte in the low bits, and, from
// the systems that keep one, a Unix mode in the high 16 bits.
enum class EntryKind { kFile, kDirectory, kSymlink };
EntryKind entry_kind(std::string_view name, std::uint32_t external);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_ENTRY_CHOICE_H_
