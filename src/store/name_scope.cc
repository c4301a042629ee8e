// The scope's memory of the directories it holds, the same on every
// platform; what a listing is, the resolution itself and the sync through a
// lock are the platform's (name_scope_platform.h).
#include "store/name_scope.h"

#include <algorithm>
#include <utility>

#include "host/name_scope_platform.h"

namespace quorvine::store {

namespace platform = host::platform;
using host::equal_ignoring_case;
using host::File;
using host::FileIdentity;
using host::FileKind;
using host::FileStatus;
using host::HeldLock;
using host::PathParts;
using host::split_path;
using host::status_followed;

namespace {

// A directory path as the scope keeps it: no '/' at its end but for the
// root, "." for the current directory.
std::string key_of(std::string_view directory) {
  if (directory.empty()) return ".";
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return std::string(directory);
}

std::optional<FileKind> kind_listed(platform::ListedKind kind) {
  switch (kind) {
    case platform::ListedKind::kRegular:
      return FileKind::kRegular;
    case platform::ListedKind::kDirectory:
      return FileKind::kDirectory;
    case platform::ListedKind::kLink:
      return FileKind::kSymlink;
    default:
      return std::nullopt;  // a device, a FIFO, or not told: looked at when it matters
  }
}

}  // namespace

struct NameScope::Directory {
  HeldLock lock;
  std::vector<std::string> names;  // as key_of gives them
  bool listed = false;
  bool unreadable = false;
  // In byte order.
  std::vector<Listed> entries;

  bool named(const std::string& key) const {
    return std::find(names.begin(), names.end(), key) != names.end();
  }
  std::vector<Listed>::iterator at(std::string_view name) {
    return std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const Listed& e, std::string_view n) { return std::string_view(e.name) < n; });
  }
};

NameScope::NameScope() = default;
NameScope::~NameScope() = default;

void NameScope::hold(HeldLock lock, const std::string& path) {
  if (!lock.held()) return;
  const FileIdentity identity = lock.identity();
  for (const auto& directory : held_) {
    if (directory->lock.identity() == identity) {
      directory->names.push_back(key_of(path));
      return;
    }
  }
  auto directory = std::make_unique<Directory>();
  directory->lock = std::move(lock);
  directory->names.push_back(key_of(path));
  held_.push_back(std::move(directory));
}

void NameScope::also_names(const std::string& path, const FileIdentity& identity) {
  for (const auto& directory : held_) {
    if (directory->lock.identity() == identity) {
      if (!directory->named(key_of(path))) directory->names.push_back(key_of(path));
      return;
    }
  }
}

std::vector<FileIdentity> NameScope::held() const {
  std::vector<FileIdentity> identities;
  for (const auto& directory : held_) identities.push_back(directory->lock.identity());
  return identities;
}

std::optional<FileIdentity> NameScope::identity_of(const std::string& path) const {
  const Directory* directory = find(path);
  if (directory == nullptr) return std::nullopt;
  return directory->lock.identity();
}

void NameScope::release() {
  held_.clear();
  directories_.clear();
  not_held_.clear();
  current_directory_length_.reset();
}

HeldLock NameScope::take_back(const FileIdentity& identity) {
  const auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& directory) {
    return directory->lock.identity() == identity;
  });
  if (held == held_.end()) return HeldLock();
  HeldLock lock = std::move((*held)->lock);
  held_.erase(held);
  // Its names now name a directory the scope does not hold.
  directories_.clear();
  not_held_.clear();
  return lock;
}

ResolvedName NameScope::look_up(std::string_view name) {
  return platform::resolve_name(name, this);
}

std::string NameScope::resolve_directory_of(std::string_view name) {
  return platform::resolve_directory_of(name, this);
}

std::size_t NameScope::full_path_length(const std::string& path) {
  return platform::full_path_length(path, current_directory_length_);
}

NameScope::Directory* NameScope::find(std::string_view directory) const {
  if (held_.empty()) return nullptr;
  const std::string key = key_of(directory);
  for (const auto& held : held_) {
    if (held->named(key)) return held.get();
  }
  return nullptr;
}

NameScope::Directory* NameScope::find_asking(const std::string& directory) {
  if (Directory* found = find(directory)) return found;
  if (held_.empty() || !platform::scope_keeps_listings()) return nullptr;
  const std::string key = key_of(directory);
  if (std::find(not_held_.begin(), not_held_.end(), key) != not_held_.end()) return nullptr;
  const FileStatus status = status_followed(directory);
  if (status.kind == FileKind::kDirectory) {
    for (const auto& held : held_) {
      if (held->lock.identity() == status.identity) {
        held->names.push_back(key);
        return held.get();
      }
    }
  }
  not_held_.push_back(key);
  return nullptr;
}

bool NameScope::listed(Directory& directory) {
  if (directory.listed) return true;
  if (directory.unreadable || !platform::scope_keeps_listings()) return false;
  std::vector<platform::ListedEntry> entries;
  std::error_code ec;
  if (!platform::list_held_directory(directory.lock.file(), directory.names.front(), entries, ec)) {
    directory.unreadable = true;  // every lookup there asks the system, as without a scope
    return false;
  }
  directory.entries.reserve(entries.size());
  for (platform::ListedEntry& entry : entries) {
    directory.entries.push_back(Listed{std::move(entry.name), kind_listed(entry.kind)});
  }
  std::sort(directory.entries.begin(), directory.entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  directory.listed = true;
  return true;
}

std::optional<FileKind> NameScope::known_kind(const std::string& path) {
  const PathParts parts = split_path(path);
  Directory* directory = find(parts.directory);
  if (directory == nullptr || !listed(*directory)) return std::nullopt;
  const auto at = directory->at(parts.name);
  if (at == directory->entries.end() || at->name != parts.name) return FileKind::kMissing;
  return at->kind;
}

std::optional<std::vector<NameScope::Listed>> NameScope::names_in(
    const std::string& directory, const std::function<bool(std::string_view)>& matches) {
  Directory* held = find(directory);
  if (held == nullptr || !listed(*held)) return std::nullopt;
  std::vector<Listed> names;
  for (const Listed& entry : held->entries) {
    if (matches(entry.name)) names.push_back(entry);
  }
  return names;
}

void NameScope::note_present(const std::string& path, FileKind kind) {
  const PathParts parts = split_path(path);
  Directory* directory = find_asking(parts.directory);
  // A directory not listed yet is listed as it then is.
  if (directory == nullptr || !directory->listed) return;
  const auto at = directory->at(parts.name);
  if (at != directory->entries.end() && at->name == parts.name) {
    at->kind = kind;
  } else {
    directory->entries.insert(at, Listed{parts.name, kind});
  }
}

void NameScope::note_absent(const std::string& path) {
  const PathParts parts = split_path(path);
  Directory* directory = find_asking(parts.directory);
  if (directory == nullptr || !directory->listed) return;
  const auto at = directory->at(parts.name);
  if (at != directory->entries.end() && at->name == parts.name) directory->entries.erase(at);
}

const FileStatus* NameScope::directory_status(const std::string& directory) {
  const Directory* held = find(directory);
  return held == nullptr ? nullptr : &held->lock.status();
}

const File* NameScope::lock_handle(const std::string& directory) {
  Directory* held = find(directory);
  return held == nullptr ? nullptr : &held->lock.file();
}

std::optional<NameScope::Match> NameScope::match(std::string_view directory,
                                                 std::string_view component) {
  Directory* held = find(directory);
  if (held == nullptr || !listed(*held)) return std::nullopt;
  const auto at = held->at(component);
  if (at != held->entries.end() && at->name == component)
    return Match{std::string(component), true};
  for (const Listed& entry : held->entries) {
    if (equal_ignoring_case(entry.name, component)) return Match{entry.name, true};
  }
  return Match{std::string(component), false};
}

void NameScope::remember_directory(std::string_view written, std::string_view resolved) {
  if (key_of(written) == key_of(resolved) || find(resolved) == nullptr) return;
  for (const auto& [known, to] : directories_) {
    if (known == written) return;
  }
  directories_.emplace_back(std::string(written), std::string(resolved));
}

std::optional<std::string> NameScope::known_directory(std::string_view written) const {
  if (find(written) != nullptr) return std::string(written);
  for (const auto& [known, resolved] : directories_) {
    if (known == written) return resolved;
  }
  return std::nullopt;
}

}  // namespace quorvine::store
