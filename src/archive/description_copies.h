// Every copy of an archive's description: each member whose last path
// component is the description's name, found over the members' names and
// read through the archive's own reader. The same rule for every kind.
#ifndef QUORVINE_ARCHIVE_DESCRIPTION_COPIES_H_
#define QUORVINE_ARCHIVE_DESCRIPTION_COPIES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::archive {

// An archive's description: an entry's name and bytes, or why the archive
// is left as it is.
struct DescriptionEntry {
  std::string name;   // the entry's name as stored (raw bytes, folders included)
  std::string bytes;  // the entry's bytes
  // Why the archive is left as it is (one of the reasons of zip_archive.h);
  // empty when `name` and `bytes` hold the description.
  std::string left_as_it_is;
  // True for an archive whose description is read but which this program
  // never writes anew (RAR, 7z): it is previewed, and left as it is.
  bool read_only = false;
  bool usable() const { return left_as_it_is.empty(); }
};

// Every copy of an archive's description: each member whose last path
// component is the description's name in any case, in any folder, in
// archive order, and which of them the entry rule (choose_description)
// takes for the archive's description. A member of that name that is a
// folder is no copy unless it is the chosen one (which is then refused). The
// archive is usable only when every copy is: otherwise `left_as_it_is` says
// why (the chosen copy's reason first, then the first other one's, or that
// it holds more than kMaxDescriptionCopies copies).
struct DescriptionCopies {
  std::vector<DescriptionEntry> copies;
  std::size_t chosen = 0;  // index into `copies`
  std::string left_as_it_is;
  bool usable() const { return left_as_it_is.empty(); }
};

// An archive with more copies of its description than this is left as it is.
inline constexpr std::size_t kMaxDescriptionCopies = 16;

// "holds N copies of FILE_ID.DIZ", "no FILE_ID.DIZ" for `member`.
std::string too_many_copies(std::size_t copies, std::string_view member);
std::string no_member(std::string_view member);

// The copies of another kind of description in an archive (FILE_ID.ANS,
// DESC.SDI), and each one's entry (its index in the archive's directory or
// among its members), for a rewrite that replaces them.
struct OtherCopies {
  DescriptionCopies copies;
  std::vector<std::size_t> entries;
};

struct GatheredCopies {
  DescriptionEntry description;      // the chosen copy, or the archive's reason
  DescriptionCopies copies;          // empty unless every copy is usable
  std::vector<std::size_t> entries;  // each copy's index among the names
};

// The copies of `member` among `names` (the members' names in archive
// order): `is_folder(i)` tells a member that is a folder, and `read(i,
// entry)` reads member i into `entry` (its name set), or says in it why it
// cannot be used. The chosen copy is read first; reading stops at the first
// copy that cannot be used, and nothing is read of an archive with too many.
GatheredCopies gather_copies(const std::vector<std::string_view>& names, std::string_view member,
                             const std::function<bool(std::size_t)>& is_folder,
                             const std::function<void(std::size_t, DescriptionEntry&)>& read);

}  // namespace quorvine::archive

#endif  // QUORVINE_ARCHIVE_DESCRIPTION_COPIES_H_
