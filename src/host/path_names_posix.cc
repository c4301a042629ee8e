// POSIX path names: case-insensitive name resolution over a case-sensitive
// host, the view of held directories answering where it holds them.
#include <limits.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "host/directory_platform.h"
#include "host/held_names.h"
#include "host/name_scope_platform.h"
#include "host/path_names.h"
#include "host/working_dir.h"

namespace quorvine::host {
namespace {

bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `component` names: itself when it exists as
// written (not looked at again when `missing_as_written`), else the first
// case-insensitive match in byte order. A directory the scope holds answers
// from its listing. `exists` tells whether what is returned stands there.
std::optional<std::string> match_in_directory(const std::string& dir, std::string_view component,
                                              HeldNames* scope, bool missing_as_written = false) {
  if (scope != nullptr) {
    if (std::optional<HeldNames::Match> held = scope->match(dir, component)) {
      if (!held->exists) return std::nullopt;
      return std::move(held->name);
    }
  }
  std::string joined = dir.empty() ? std::string(component) : dir + std::string(component);
  if (!missing_as_written && exists_no_follow(joined)) return std::string(component);
  std::error_code ec;
  std::vector<std::string> matches = platform::names_in(
      dir, [component](std::string_view name) { return equal_ignoring_case(name, component); }, ec);
  if (matches.empty()) return std::nullopt;
  return std::move(matches.front());
}

}  // namespace

std::string_view name_as_opened(std::string_view name) { return name; }

PathParts split_path(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool step_lines_are_commands() { return false; }

bool program_expands_wildcards() { return false; }

bool names_a_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}

bool is_forbidden_name_byte(unsigned char c) {
  return c < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

std::size_t full_path_length(const std::string& path) {
  std::optional<std::size_t> current;
  return platform::full_path_length(path, current);
}

std::size_t platform::full_path_length(const std::string& path,
                                       std::optional<std::size_t>& current) {
  if (!path.empty() && path.front() == '/') return path.size();
  if (!current) current = current_directory().size();
  return *current + 1 + path.size();
}

bool is_null_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  return equal_ignoring_case(stem, "nul");
}

std::size_t max_path_length() { return PATH_MAX - 1; }

namespace {

// The components of a name as the run writes it: backslash and slash both
// separate them.
std::vector<std::string_view> components_of(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The directory part (every component but the last) as written: "" when
// there is none, else its components joined with '/' and a '/' after them.
std::string written_directory(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    out += parts[i];
    out += '/';
  }
  return out;
}

bool looked_up(std::string_view component) {
  return !component.empty() && component != "." && component != "..";
}

// The directory part of `parts` resolved, in the form written_directory
// gives; whether it exists as written entirely, and whether anything can be
// looked up below it (false once a component is missing).
struct ResolvedDirectory {
  std::string path;
  bool as_written = true;
  bool lookups_possible = true;
};

ResolvedDirectory resolve_directory_part(const std::vector<std::string_view>& parts,
                                         HeldNames* scope) {
  const std::size_t count = parts.size() - 1;
  // The longest leading part that exists as written (usually all of it):
  // only the components after it need a lookup.
  std::size_t exact = 0;
  ResolvedDirectory resolved;
  std::string& out = resolved.path;
  for (std::size_t k = count; k > 0; --k) {
    std::string prefix;
    for (std::size_t i = 0; i < k; ++i) {
      if (i > 0) prefix += '/';
      prefix += parts[i];
    }
    if (prefix.empty() || exists_no_follow(prefix)) {
      exact = k;
      out = std::move(prefix);
      break;
    }
  }
  resolved.as_written = exact == count;
  for (std::size_t i = exact; i < count; ++i) {
    std::string_view part = parts[i];
    if (i > 0) out += '/';
    if (!looked_up(part)) {
      out += part;
      continue;
    }
    std::optional<std::string> found;
    if (resolved.lookups_possible) found = match_in_directory(out, part, scope);
    if (found) {
      out += *found;
    } else {
      resolved.lookups_possible = false;  // nothing below a missing directory exists
      out += part;
    }
  }
  if (count > 0) out += '/';
  return resolved;
}

}  // namespace

namespace platform {

ResolvedName resolve_name(std::string_view name, HeldNames* scope) {
  const std::vector<std::string_view> parts = components_of(name);
  const std::string_view last = parts.back();
  if (is_null_device_name(last)) return {"/dev/null", true};
  const std::string written = written_directory(parts);
  // A directory the scope holds answers at once.
  if (scope != nullptr && looked_up(last)) {
    if (std::optional<std::string> directory = scope->known_directory(written)) {
      if (std::optional<HeldNames::Match> match = scope->match(*directory, last)) {
        return {*directory + match->name, match->exists};
      }
    }
  }
  // The usual case first: a name that exists as written is every component's
  // exact match, so one look settles it.
  std::string as_written(name);
  std::replace(as_written.begin(), as_written.end(), '\\', '/');
  const bool whole_missing = !last.empty() && !exists_no_follow(as_written);
  if (!last.empty() && !whole_missing) return {as_written, true};

  const ResolvedDirectory directory = resolve_directory_part(parts, scope);
  if (!looked_up(last) || !directory.lookups_possible) {
    return {directory.path + std::string(last), false};
  }
  // The last component under a directory that exists as written is the
  // whole name, already looked at.
  const std::optional<std::string> found =
      match_in_directory(directory.path, last, scope, whole_missing && directory.as_written);
  if (scope != nullptr) scope->remember_directory(written, directory.path);
  if (!found) return {directory.path + std::string(last), false};
  return {directory.path + *found, true};
}

std::string resolve_directory_of(std::string_view name, HeldNames* scope) {
  const std::vector<std::string_view> parts = components_of(name);
  if (is_null_device_name(parts.back())) return split_path("/dev/null").directory;
  std::optional<std::string> directory;
  if (scope != nullptr) directory = scope->known_directory(written_directory(parts));
  if (!directory) directory = resolve_directory_part(parts, scope).path;
  // As split_path cuts the resolved name: at the '/' that ends the directory.
  return split_path(*directory + "x").directory;
}

}  // namespace platform

std::string resolve_path(std::string_view name) {
  return platform::resolve_name(name, nullptr).path;
}

}  // namespace quorvine::host
