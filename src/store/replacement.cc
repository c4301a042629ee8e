// Whole files written, the same on every platform: replacements through a
// temporary file, alone or in batches, copies and appends. Listing a
// directory, deleting a name, forcing new files and a rename to the disk and
// the process id for the temporary files' names are the platform's
// (directory_platform.h).
#include "store/replacement.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "base/description.h"
#include "host/directory_platform.h"
#include "host/disk.h"
#include "host/path_facts.h"
#include "store/name_scope.h"

namespace quorvine::store {

namespace platform = host::platform;
using host::Access;
using host::File;
using host::FileIdentity;
using host::FileKind;
using host::FileStatus;
using host::join_path;
using host::PathParts;
using host::split_path;
using host::status_no_follow;

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

// Copies from `from` to `to` (at its file position), at most `limit` bytes,
// stopping before the first byte 26 when `stop_at_mark` is set.
// `to` is an open File or a Replacement: what has write(data, size, ec).
template <typename Destination>
bool copy_stream(File& from, Destination& to, std::uint64_t limit, bool stop_at_mark,
                 std::error_code& ec, std::uint64_t* copied = nullptr) {
  std::vector<char> buffer(kCopyBlock);
  while (limit > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, buffer.size()));
    const std::size_t got = from.read(buffer.data(), want, ec);
    if (ec) return false;
    std::size_t keep = got;
    bool at_mark = false;
    if (stop_at_mark) {
      const char* mark = static_cast<const char*>(std::memchr(buffer.data(), kEndMark, got));
      if (mark != nullptr) {
        keep = static_cast<std::size_t>(mark - buffer.data());
        at_mark = true;
      }
    }
    const std::size_t written = to.write(buffer.data(), keep, ec);
    if (copied != nullptr) *copied += written;
    if (written < keep) {
      if (!ec) ec = platform::disk_full();
      return false;
    }
    if (at_mark || got < want) return true;
    limit -= got;
  }
  return true;
}

// Temporary files are named ".quorvine-<pid>-<n>.tmp".
constexpr std::string_view kTemporaryPrefix = ".quorvine-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_name(unsigned counter) {
  return std::string(kTemporaryPrefix) + std::to_string(platform::process_id()) + "-" +
         std::to_string(counter) + std::string(kTemporarySuffix);
}

// Whether `digits` is a number as temporary_name writes one: decimal digits,
// no leading zero, at most 19 of them.
bool is_written_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 19 || (digits[0] == '0' && digits.size() > 1)) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporary file `path` when no process holds it: a run that was
// killed part way left it. A live one is locked by its writer (and on
// Windows cannot be deleted while open at all); the name is checked again
// under this process's own lock, so only the very file found unheld goes.
void remove_if_unheld(host::Disk& disk, const std::string& path, NameScope* names) {
  std::error_code ec;
  FileStatus opened;
  File file = File::open_regular_source(path, ec, &opened);
  if (!file.is_open()) return;
  disk.lock(file, false, ec);
  if (ec) return;  // held: a rewrite in progress
  const FileStatus standing = status_no_follow(path);
  if (standing.kind != FileKind::kRegular || standing.identity != opened.identity) return;
  disk.remove(file, path, ec);
  if (!ec && names != nullptr) names->note_absent(path);
}

// Removes the temporary files that runs killed part way left in
// `directory`.
void remove_orphaned_temporaries(host::Disk& disk, const std::string& directory, NameScope* names) {
  // Once per directory and process: orphans are left by runs that ended
  // before this one looked.
  static std::set<std::string> swept;
  if (!swept.insert(directory).second) return;
  std::vector<std::string> orphans;
  if (auto held = names != nullptr ? names->names_in(directory, is_temporary_name) : std::nullopt) {
    for (NameScope::Listed& listed : *held) orphans.push_back(std::move(listed.name));
  } else {
    std::error_code ignored;
    orphans = disk.list(directory, is_temporary_name, ignored);
  }
  for (const std::string& name : orphans) remove_if_unheld(disk, join_path(directory, name), names);
}

void replace_with_copy(host::Disk& disk, const std::string& source, const std::string& directory,
                       const std::string& name, std::uint64_t limit, Durability durability,
                       std::error_code& ec, NameScope* names = nullptr) {
  File from = File::open_regular_source(source, ec);
  if (!from.is_open()) return;
  Replacement replacement = Replacement::begin(disk, directory, name, ec, false, names);
  if (!replacement.is_open()) return;
  if (!copy_stream(from, replacement, limit, false, ec)) return;
  replacement.commit(durability, ec);
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && is_written_number(name.substr(0, dash)) &&
         is_written_number(name.substr(dash + 1));
}

Replacement Replacement::begin(host::Disk& disk, const std::string& directory,
                               const std::string& name, std::error_code& ec, bool owner_only,
                               NameScope* names) {
  static unsigned counter = 0;
  ec.clear();
  Replacement replacement;
  replacement.disk_ = &disk;
  replacement.directory_ = directory;
  replacement.final_path_ = join_path(directory, name);
  replacement.names_ = names;
  // What stands there now is what the new file takes its owner from.
  if (names == nullptr || names->known_kind(replacement.final_path_) != FileKind::kMissing) {
    replacement.standing_ = status_no_follow(replacement.final_path_);
  }
  if (replacement.standing_.kind == FileKind::kDirectory) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return Replacement();
  }
  if (replacement.standing_.kind == FileKind::kDevice) {
    ec = std::make_error_code(std::errc::not_supported);
    return Replacement();
  }
  remove_orphaned_temporaries(disk, directory, names);
  const FileStatus* in = names != nullptr ? names->directory_status(directory) : nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp_path = join_path(directory, temporary_name(counter++));
    File file = disk.create(temp_path, ec, owner_only, in);
    if (!file.is_open()) {
      if (ec != std::errc::file_exists) return Replacement();
      continue;
    }
    if (names != nullptr) names->note_present(temp_path);
    // Locked, and still the file at that name: a sweep of another process
    // that took it for an orphan before the lock has removed it (the file
    // has no name left) or leaves it alone now. Otherwise it is gone.
    disk.lock(file, false, ec);
    const FileStatus own = file.status();
    const bool ours = !ec && own.links > 0;
    ec.clear();
    if (!ours) {
      if (names != nullptr) names->note_absent(temp_path);
      continue;
    }
    replacement.file_ = std::move(file);
    replacement.temp_path_ = temp_path;
    replacement.own_ = own;
    return replacement;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return Replacement();
}

Replacement::~Replacement() { abandon(); }

Replacement::Replacement(Replacement&& other) noexcept
    : disk_(other.disk_),
      file_(std::move(other.file_)),
      directory_(std::move(other.directory_)),
      final_path_(std::move(other.final_path_)),
      temp_path_(std::exchange(other.temp_path_, std::string())),
      names_(other.names_),
      standing_(other.standing_),
      own_(other.own_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    disk_ = other.disk_;
    file_ = std::move(other.file_);
    directory_ = std::move(other.directory_);
    final_path_ = std::move(other.final_path_);
    temp_path_ = std::exchange(other.temp_path_, std::string());
    names_ = other.names_;
    standing_ = other.standing_;
    own_ = other.own_;
  }
  return *this;
}

void Replacement::abandon() {
  std::error_code ignored;
  if (!temp_path_.empty() && file_.is_open()) {
    disk_->remove(file_, temp_path_, ignored);
    if (names_ != nullptr) names_->note_absent(temp_path_);
  }
  file_.close();
  temp_path_.clear();
}

// The temporary file stays open, and so locked, until it has the name: a
// sweep never finds it unheld.
void Replacement::commit(Durability durability, std::error_code& ec) {
  ec.clear();
  file_.take_ownership(final_path_, standing_, own_, ec);
  if (!ec && durability == Durability::kSynced) disk_->sync_file(file_, ec);
  if (!ec) disk_->rename(file_, temp_path_, final_path_, ec);
  if (ec) {
    abandon();
    return;
  }
  if (names_ != nullptr) {
    names_->note_absent(temp_path_);
    names_->note_present(final_path_);
  }
  temp_path_.clear();
  if (durability == Durability::kSynced) {
    disk_->sync_directory(file_, directory_,
                          names_ != nullptr ? names_->lock_handle(directory_) : nullptr, ec);
  }
  std::error_code closed;
  file_.close_checked(closed);
  if (!ec) ec = closed;
}

void ReplacementBatch::add(Replacement replacement, const FileStatus& replaced,
                           std::error_code& ec) {
  File& file = replacement.file_;
  const std::uint64_t length = file.size(ec);
  if (!ec) {
    file.take_ownership(replacement.final_path_, replacement.standing_, replacement.own_, ec);
  }
  if (!ec) file.set_modified(replaced.modified, ec);
  if (ec) return;  // the dropped replacement removes its file
  Outcome outcome;
  if (replacement.standing_.kind == FileKind::kRegular) {
    outcome.not_kept = file.copy_attributes_from(replacement.final_path_);
  }
  bytes_ += length;
  entries_.push_back(Entry{std::move(replacement), replaced, std::move(outcome)});
}

std::size_t Replacement::write(const char* data, std::size_t size, std::error_code& ec) {
  return disk_->write(file_, data, size, ec);
}

bool ReplacementBatch::replaces(const FileIdentity& identity) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.replaced.identity == identity; });
}

namespace {

// What became of a replacement; the attributes it could not take stay said.
void settle(ReplacementBatch::Outcome& outcome, ReplacementBatch::Result result,
            std::error_code error) {
  outcome.result = result;
  outcome.error = error;
}

}  // namespace

std::vector<ReplacementBatch::Outcome> ReplacementBatch::commit() {
  std::vector<File*> files;
  for (Entry& entry : entries_) files.push_back(&entry.replacement.file_);
  const std::vector<std::error_code> synced = disk_->sync_files(files);
  // Each directory that took a name, with the last replacement renamed there.
  std::vector<std::pair<std::string, Entry*>> directories;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (!put_in_place(entry, synced[i])) continue;
    const std::string& directory = entry.replacement.directory_;
    const auto seen = std::find_if(directories.begin(), directories.end(),
                                   [&](const auto& d) { return d.first == directory; });
    if (seen == directories.end()) {
      directories.emplace_back(directory, &entry);
    } else {
      seen->second = &entry;
    }
  }
  for (auto& [directory, last] : directories) sync_directory(directory, *last);
  std::vector<Outcome> outcomes;
  for (Entry& entry : entries_) {
    std::error_code closed;
    entry.replacement.file_.close_checked(closed);
    if (closed && entry.outcome.result == Result::kReplaced) {
      settle(entry.outcome, Result::kFailed, closed);
    }
    outcomes.push_back(entry.outcome);
  }
  entries_.clear();
  bytes_ = 0;
  return outcomes;
}

bool ReplacementBatch::put_in_place(Entry& entry, const std::error_code& synced) {
  Replacement& replacement = entry.replacement;
  if (synced) {
    settle(entry.outcome, Result::kFailed, synced);
    replacement.abandon();
    return false;
  }
  const FileStatus standing = status_no_follow(replacement.final_path_);
  if (standing.kind != FileKind::kRegular || standing.identity != entry.replaced.identity ||
      standing.size != entry.replaced.size || standing.modified != entry.replaced.modified) {
    settle(entry.outcome, Result::kChanged, std::error_code());
    replacement.abandon();
    return false;
  }
  std::error_code ec;
  disk_->rename(replacement.file_, replacement.temp_path_, replacement.final_path_, ec);
  if (ec) {
    settle(entry.outcome, Result::kFailed, ec);
    replacement.abandon();
    return false;
  }
  if (replacement.names_ != nullptr) {
    replacement.names_->note_absent(replacement.temp_path_);
    replacement.names_->note_present(replacement.final_path_);
  }
  replacement.temp_path_.clear();
  settle(entry.outcome, Result::kReplaced, std::error_code());
  return true;
}

void ReplacementBatch::sync_directory(const std::string& directory, Entry& last) {
  std::error_code ec;
  disk_->sync_directory(last.replacement.file_, directory, nullptr, ec);
  if (!ec) return;
  for (Entry& entry : entries_) {
    if (entry.outcome.result == Result::kReplaced && entry.replacement.directory_ == directory) {
      settle(entry.outcome, Result::kReplacedUnforced, ec);
    }
  }
}

void copy_regular_file(host::Disk& disk, const std::string& source, const std::string& destination,
                       std::uint64_t limit, std::error_code& ec, NameScope* names) {
  const PathParts parts = split_path(destination);
  replace_with_copy(disk, source, parts.directory, parts.name, limit, Durability::kWorkFile, ec,
                    names);
}

void replace_atomically(host::Disk& disk, const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec, Durability durability,
                        NameScope* names) {
  replace_with_copy(disk, source, directory, name, std::numeric_limits<std::uint64_t>::max(),
                    durability, ec, names);
}

void replace_with_bytes(host::Disk& disk, std::string_view bytes, const std::string& directory,
                        const std::string& name, std::error_code& ec, Durability durability,
                        NameScope* names) {
  Replacement replacement = Replacement::begin(disk, directory, name, ec, false, names);
  if (!replacement.is_open()) return;
  if (replacement.write(bytes.data(), bytes.size(), ec) < bytes.size()) {
    if (!ec) ec = platform::disk_full();
    return;
  }
  replacement.commit(durability, ec);
}

void write_new_file(host::Disk& disk, const std::string& path, std::string_view bytes,
                    std::error_code& ec, NameScope* names, FileStatus* written) {
  const PathParts parts = split_path(path);
  if (names != nullptr && names->known_kind(path) == FileKind::kMissing) {
    // Nothing stands at the name in a directory the run holds: the file is
    // made under it at once. One that cannot be written whole is removed,
    // which leaves the name as it was.
    remove_orphaned_temporaries(disk, parts.directory, names);
    File file = File::create_exclusive(path, ec, false, names->directory_status(parts.directory));
    if (file.is_open()) {
      names->note_present(path);
      if (disk.write(file, bytes.data(), bytes.size(), ec) < bytes.size()) {
        if (!ec) ec = platform::disk_full();
        std::error_code ignored;
        disk.remove(file, path, ignored);
        names->note_absent(path);
        return;
      }
      if (written != nullptr) *written = file.status();
      file.close_checked(ec);
      return;
    }
    if (ec != std::errc::file_exists) return;  // else something came there meanwhile
  }
  Replacement replacement = Replacement::begin(disk, parts.directory, parts.name, ec, false, names);
  if (!replacement.is_open()) return;
  if (replacement.write(bytes.data(), bytes.size(), ec) < bytes.size()) {
    if (!ec) ec = platform::disk_full();
    return;
  }
  if (written != nullptr) *written = replacement.file().status();
  replacement.commit(Durability::kWorkFile, ec);
}

std::optional<std::string> read_regular_source(const std::string& path, std::size_t limit,
                                               std::error_code& ec, NameScope* names) {
  // A name the run's own listing showed as a regular file is opened without
  // a look first: a FIFO put there meanwhile is opened without waiting and
  // refused all the same.
  const bool listed_regular = names != nullptr && names->known_kind(path) == FileKind::kRegular;
  FileStatus status;
  File file = File::open_regular_source(path, ec, &status, !listed_regular);
  if (!file.is_open()) return std::nullopt;
  bool cut = false;
  return read_open_file(file, status, limit, cut, ec);
}

std::uint64_t append_file_to(const std::string& source, File& destination, AppendUntil until,
                             std::error_code& ec) {
  FileStatus status;
  File from = File::open_regular_source(source, ec, &status);
  if (!from.is_open()) return 0;
  // The length now, so that a source that is the destination (or grows
  // meanwhile) is copied once and not until the disk is full.
  std::uint64_t copied = 0;
  copy_stream(from, destination, status.size, until == AppendUntil::kFirstEndMark, ec, &copied);
  return copied;
}

void append_file(const std::string& source, const std::string& destination, AppendUntil until,
                 std::error_code& ec) {
  FileStatus status;
  File from = File::open_regular_source(source, ec, &status);
  if (!from.is_open()) return;
  // The length now, so that a source that is the destination (or grows
  // meanwhile) is copied once and not until the disk is full.
  const std::uint64_t length = status.size;
  File to = File::open(destination, Access::kAppend, true, ec);
  if (!to.is_open()) return;
  if (!copy_stream(from, to, length, until == AppendUntil::kFirstEndMark, ec)) return;
  to.close_checked(ec);
}

}  // namespace quorvine::store
