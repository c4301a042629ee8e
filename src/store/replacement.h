// Whole files written: a file replaced atomically, copied over another,
// made anew or appended to another.
//
// Every function takes paths that resolve_path has already mapped and reports
// failure through std::error_code (as file_system.h: generic on POSIX, the
// system's own codes on Windows); nothing here throws.
//
// A file that is read as a description (a copy's source, an append's source)
// must be a regular file standing at that name itself: a symlink is never
// followed, and a FIFO or a device is refused without blocking. So a
// FILE_ID.DIZ planted by an upload as a link to some other file, or as a
// FIFO, brings nothing from outside into the run and cannot hang it.
//
// A destination that is replaced is replaced whole: the new bytes go into a
// temporary file in the destination's directory, which is then renamed over
// the name. A crash or a full disk leaves the old file or the new one, never
// a torn one, and no temporary file is left behind on failure (a killed
// run's are removed by the next replacement in that directory: those of
// exactly the temporary files' name form that no process holds locked). A
// symlink at the destination is replaced, not followed.
#ifndef QUORVINE_STORE_REPLACEMENT_H_
#define QUORVINE_STORE_REPLACEMENT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/disk.h"
#include "host/file_system.h"

namespace quorvine::store {

class NameScope;

// Every function below takes, as `names`, the scope of the run that holds
// the directories it works in (may be null): it is told of every name made,
// renamed or deleted there, and answers what it knows instead of the system.
// The disk's operations that can fail unforeseen (creating, writing,
// renaming, syncing, removing, listing, locking) go through `disk`.

// True when `name` has the form of a replacement's temporary file,
// ".quorvine-<pid>-<n>.tmp" (decimal numbers, no leading zero): the names
// the sweep of a directory removes when no process holds them.
bool is_temporary_name(std::string_view name);

// Whether a replacement must reach the disk before it takes the name. Work
// files of the current directory need not: a run that is cut short leaves
// them to the next run anyway.
enum class Durability { kWorkFile, kSynced };

// A new file being made beside `name` in `directory`, to take that name as a
// whole on commit(). Until then the old file (if any) is untouched; a
// replacement that is dropped without commit() removes its temporary file.
class Replacement {
 public:
  // Refuses a directory or a device standing at the name (is_a_directory,
  // not_supported). With `owner_only` the new file is readable by its owner
  // alone until commit() gives it the old file's permissions (for a file
  // that may hold what others must not read meanwhile).
  static Replacement begin(host::Disk& disk, const std::string& directory, const std::string& name,
                           std::error_code& ec, bool owner_only = false,
                           NameScope* names = nullptr);
  Replacement() = default;
  ~Replacement();
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;

  bool is_open() const { return file_.is_open(); }
  // The new file, open for writing (and reading back what was written).
  host::File& file() { return file_; }
  // Writes to the new file at its position, through the disk.
  std::size_t write(const char* data, std::size_t size, std::error_code& ec);
  // The new file takes the permission bits, owner and group (where the
  // process may set them) of the file it replaces (as it stood at begin()),
  // is forced to disk when `durability` asks for it, and takes the name;
  // with kSynced the directory's entry is forced to disk too. On failure the
  // old file stands.
  void commit(Durability durability, std::error_code& ec);

 private:
  friend class ReplacementBatch;
  void abandon();
  host::Disk* disk_ = nullptr;
  host::File file_;
  std::string directory_;
  std::string final_path_;
  std::string temp_path_;
  NameScope* names_ = nullptr;
  host::FileStatus standing_;  // what stood at the name at begin() (kMissing: nothing)
  host::FileStatus own_;       // the new file's, once locked
};

// Replacements that take their names together, for a call that replaces
// many files: the new files' bytes are forced to the disk in one go (on Linux
// one syncfs for each file system; on Windows one flush a file), then each
// takes its name, then each directory's entries are forced once. Nothing
// takes a name before its bytes are on the disk, so a crash or a kill at any
// point leaves each old file or its new one. A batch dropped before commit()
// removes its temporary files. Move-only; each new file stays open, and so
// locked, until it has its name.
class ReplacementBatch {
 public:
  enum class Result {
    kReplaced,  // the new file has the name, on the disk
    kChanged,   // the name held another file, or the old one changed: nothing renamed
    kFailed,    // `error` says why; nothing renamed
    // The new file has the name, but its directory's entry could not be
    // forced to disk (`error` says why): a crash may yet bring the old back.
    kReplacedUnforced,
  };
  struct Outcome {
    Result result = Result::kFailed;
    std::error_code error;
    // The old file's extended attributes the new one could not be given.
    std::vector<host::File::AttributeNotKept> not_kept = {};
  };

  explicit ReplacementBatch(host::Disk& disk) : disk_(&disk) {}
  ReplacementBatch(ReplacementBatch&&) noexcept = default;
  ReplacementBatch& operator=(ReplacementBatch&&) noexcept = default;

  // The disk the batch's replacements are made on.
  host::Disk& disk() const { return *disk_; }

  // Adds `replacement`, its new file written in full, to take its name on
  // commit() on one condition: the name must then still hold the regular file
  // `replaced` (a status of the old file: the same identity, size and
  // modification time). The new file takes that file's modification time,
  // and its permission bits, owner and group as commit() does, before its
  // bytes go to the disk, and the extended attributes the old file has
  // (File::copy_attributes_from: those it cannot take are in its outcome).
  // On failure the replacement is dropped and the old file stands.
  void add(Replacement replacement, const host::FileStatus& replaced, std::error_code& ec);

  std::size_t size() const { return entries_.size(); }
  // The length of the new files, all together.
  std::uint64_t bytes() const { return bytes_; }
  // Whether a replacement of the file `identity` waits in the batch.
  bool replaces(const host::FileIdentity& identity) const;

  // Forces the new files to the disk, renames each over its name in the
  // order added (checking its condition just before), forces the directories
  // that took a name, and empties the batch. One outcome for each
  // replacement, in the order added.
  std::vector<Outcome> commit();

 private:
  struct Entry {
    Replacement replacement;
    host::FileStatus replaced;
    Outcome outcome;
  };
  // Renames the entry's new file over its name when its bytes are on the
  // disk (`synced` clear) and the name still holds the old file; false, with
  // the outcome set and the new file removed, otherwise.
  bool put_in_place(Entry& entry, const std::error_code& synced);
  // Forces `directory`'s renames to the disk through `last`, the last new
  // file renamed there; on failure every replacement there failed.
  void sync_directory(const std::string& directory, Entry& last);
  host::Disk* disk_;
  std::vector<Entry> entries_;
  std::uint64_t bytes_ = 0;
};

// Copies at most `limit` bytes of the regular file `source` (not followed)
// over the file `destination`, replacing it as a whole; a longer source is
// cut there. On failure `destination` is as it was. Meant for work files: the
// copy is not forced to disk.
void copy_regular_file(host::Disk& disk, const std::string& source, const std::string& destination,
                       std::uint64_t limit, std::error_code& ec, NameScope* names = nullptr);

// Puts a copy of the regular file `source` (not followed) in place of
// `name` in `directory`, created when missing. On failure the old file at that
// name is untouched and no temporary file remains. A directory standing at
// the name is not replaced (ec is set). With kSynced the new bytes reach the
// disk before they take the name, and the name the disk after; the new file
// keeps the old one's mode, owner and group.
void replace_atomically(host::Disk& disk, const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec,
                        Durability durability = Durability::kSynced, NameScope* names = nullptr);
// The same with `bytes` for the source's.
void replace_with_bytes(host::Disk& disk, std::string_view bytes, const std::string& directory,
                        const std::string& name, std::error_code& ec,
                        Durability durability = Durability::kSynced, NameScope* names = nullptr);

// Makes `path` a file holding exactly `bytes`, replacing whatever file (or
// symlink) stands there as a whole. A work file: not forced to disk. Where
// `names` knows that nothing stands at `path`, the file is made under that
// name at once (a run cut short leaves it part written, as any work file);
// else through a temporary file. `written`, when given, receives the new
// file's status.
void write_new_file(host::Disk& disk, const std::string& path, std::string_view bytes,
                    std::error_code& ec, NameScope* names = nullptr,
                    host::FileStatus* written = nullptr);

// The bytes of the regular file standing at `path` itself, at most `limit`
// of them, refused as open_regular_source refuses what is no such file (a
// longer file gives its first `limit` bytes).
std::optional<std::string> read_regular_source(const std::string& path, std::size_t limit,
                                               std::error_code& ec, NameScope* names = nullptr);

// Where an append of a text stops.
enum class AppendUntil { kEnd, kFirstEndMark };

// Appends the bytes of the regular file `source` (not followed) at the end
// of `destination`, which is followed when it is a symlink and created when
// missing: at most the length `source` had when the copy began (so a source
// that is the destination itself is copied once), and with kFirstEndMark
// only the bytes before its first byte 26. When `source` cannot be read,
// `destination` is not touched (not even created). A failure part way (a full
// disk) leaves what was written.
void append_file(const std::string& source, const std::string& destination, AppendUntil until,
                 std::error_code& ec);
// The same into `destination`, open for writing, at its file position;
// returns how many bytes were written.
std::uint64_t append_file_to(const std::string& source, host::File& destination, AppendUntil until,
                             std::error_code& ec);

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_REPLACEMENT_H_
