#include "archive/entry_choice.h"

namespace quorvine::archive {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string_view without_trailing_separators(std::string_view name) {
  while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
  return name;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

bool is_zip_name(std::string_view component) {
  return component.size() > 4 &&
         equal_ignoring_ascii_case(component.substr(component.size() - 4), ".zip");
}

// The number of folders `name` stands in, or nothing when its last component
// is not one `wanted` takes.
template <typename Wanted>
std::optional<std::size_t> depth_of(std::string_view name, const Wanted& wanted) {
  name = without_trailing_separators(name);
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!is_separator(name[i])) continue;
    if (i > start) ++depth;  // "a//b" stands in one folder, not two
    start = i + 1;
  }
  if (!wanted(name.substr(start))) return std::nullopt;
  return depth;
}

template <typename Wanted>
std::optional<std::size_t> choose_by(const std::vector<std::string_view>& names,
                                     const Wanted& wanted) {
  std::optional<std::size_t> best;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<std::size_t> depth = depth_of(names[i], wanted);
    if (depth && (!best || *depth < best_depth)) {
      best = i;
      best_depth = *depth;
    }
  }
  return best;
}

// Unix file types in the high 16 bits of the external attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixSymlink = 0120000;
// The MS-DOS attribute byte's directory bit.
constexpr std::uint32_t kDosDirectory = 0x10;

}  // namespace

std::optional<std::size_t> choose_description(const std::vector<std::string_view>& names,
                                              std::string_view member) {
  return choose_by(names,
                   [member](std::string_view c) { return equal_ignoring_ascii_case(c, member); });
}

std::vector<std::size_t> description_copies(const std::vector<std::string_view>& names,
                                            std::string_view member) {
  std::vector<std::size_t> copies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (depth_of(names[i],
                 [member](std::string_view c) { return equal_ignoring_ascii_case(c, member); })) {
      copies.push_back(i);
    }
  }
  return copies;
}

std::optional<std::size_t> choose_nested_zip(const std::vector<std::string_view>& names) {
  return choose_by(names, is_zip_name);
}

bool is_unsafe_name(std::string_view name) {
  if (name.empty()) return false;
  if (is_separator(name.front())) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !is_separator(name[i])) continue;
    if (name.substr(start, i - start) == "..") return true;
    start = i + 1;
  }
  return false;
}

EntryKind entry_kind(std::string_view name, std::uint32_t external) {
  const std::uint32_t unix_type = (external >> 16) & kUnixTypeMask;
  if (unix_type == kUnixSymlink) return EntryKind::kSymlink;
  if (unix_type == kUnixDirectory || (external & kDosDirectory) != 0) return EntryKind::kDirectory;
  if (!name.empty() && is_separator(name.back())) return EntryKind::kDirectory;
  return EntryKind::kFile;
}

}  // namespace quorvine::archive
