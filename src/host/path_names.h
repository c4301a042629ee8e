// The run's file names and the host's paths: a path cut and joined, a name
// as the run writes it mapped to the host path it denotes, and what a name
// may hold on this host. Pure but for the resolution, which looks at the
// directories it passes through.
#ifndef QUORVINE_HOST_PATH_NAMES_H_
#define QUORVINE_HOST_PATH_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvine::host {

// A host path cut at its last separator. "a/b/c" gives {"a/b", "c"}; a path
// without one lies in "."; "/c" lies in "/".
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts split_path(const std::string& path);

// `directory` and `name` joined with the host's separator.
std::string join_path(const std::string& directory, const std::string& name);

// Maps a name as the run writes it to the host path it denotes. Backslash and
// slash both separate directories. Each component is looked up in the
// directory it stands in without regard to ASCII case: an exact match wins,
// otherwise the first case-insensitive match in byte order; with no match (or
// no such directory) the component stays as written, so a new file is created
// under the name given. A last component NUL (any case, with or without an
// extension) names the null device. The listing, the copies and the opens all
// go through this one function, so they always name the same file.
std::string resolve_path(std::string_view name);

// True when `component` is the null device's name: NUL or NUL.<anything>.
bool is_null_device_name(std::string_view component);

// True when `name` begins with a drive letter and a colon, which names no
// directory on this host (the run's error 68).
bool names_a_drive(std::string_view name);

// True where the run's step lines are commands the sysop knows (Windows,
// whose command interpreter takes them); elsewhere --check names the steps
// instead of quoting them.
bool step_lines_are_commands();

// True where a program expands `*` and `?` in the names it is given itself
// (Windows: no shell does it for it).
bool program_expands_wildcards();

// True when `byte` may not stand in a file name on this host (the run's
// error 64).
bool is_forbidden_name_byte(unsigned char byte);

// The length of the host path that `path` (resolved) makes in full, the
// current directory's counted in for a relative one; and the longest the host
// takes.
std::size_t full_path_length(const std::string& path);
std::size_t max_path_length();

// The name a directory entry opened as `name` has: on Windows without the
// trailing dots and spaces Win32 drops ("FILE_ID.DIZ. " opens FILE_ID.DIZ);
// elsewhere `name` itself.
std::string_view name_as_opened(std::string_view name);

// Case-insensitive ASCII comparison of two names.
// Pure, the same on every host.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_PATH_NAMES_H_
