// Directory work on host paths: listing, copying, appending and deleting
// whole files, replacing a file atomically, and locks. Every function takes
// paths that resolve_path has already mapped and reports failure through
// std::error_code (as file_system.h: generic on POSIX, the system's own codes
// on Windows); nothing here throws.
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
#ifndef QUORVINE_HOST_DIRECTORY_H_
#define QUORVINE_HOST_DIRECTORY_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"

namespace quorvine::host {

// The identity of the directory `path` (a symlink to a directory counts as
// that directory). A missing path, or one that is not a directory, sets `ec`
// and gives a zero identity.
FileIdentity identity_of_directory(const std::string& path, std::error_code& ec);

// True when `path` itself is a regular file (a symlink to one is not).
bool is_regular_file_no_follow(const std::string& path);

// The names of the regular files (not symlinks, directories, FIFOs or
// devices) in `directory` that satisfy `matches`, in byte order.
std::vector<std::string> list_regular_files(const std::string& directory,
                                            const std::function<bool(std::string_view)>& matches,
                                            std::error_code& ec);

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
  static Replacement begin(const std::string& directory, const std::string& name,
                           std::error_code& ec, bool owner_only = false);
  Replacement() = default;
  ~Replacement();
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;

  bool is_open() const { return file_.is_open(); }
  // The new file, open for writing (and reading back what was written).
  File& file() { return file_; }
  // The new file takes the permission bits, owner and group (where the
  // process may set them) of the file it replaces, is forced to disk when
  // `durability` asks for it, and takes the name; with kSynced the
  // directory's entry is forced to disk too. On failure the old file stands.
  void commit(Durability durability, std::error_code& ec);

 private:
  void abandon();
  File file_;
  std::string directory_;
  std::string final_path_;
  std::string temp_path_;
};

// Copies at most `limit` bytes of the regular file `source` (not followed)
// over the file `destination`, replacing it as a whole; a longer source is
// cut there. On failure `destination` is as it was. Meant for work files: the
// copy is not forced to disk.
void copy_regular_file(const std::string& source, const std::string& destination,
                       std::uint64_t limit, std::error_code& ec);

// Puts a copy of the regular file `source` (not followed) in place of
// `name` in `directory`, created when missing. On failure the old file at that
// name is untouched and no temporary file remains. A directory standing at
// the name is not replaced (ec is set). With kSynced the new bytes reach the
// disk before they take the name, and the name the disk after; the new file
// keeps the old one's mode, owner and group.
void replace_atomically(const std::string& source, const std::string& directory,
                        const std::string& name, std::error_code& ec,
                        Durability durability = Durability::kSynced);

// Makes `path` a file holding exactly `bytes`, replacing whatever file (or
// symlink) stands there as a whole. A work file: not forced to disk.
void write_new_file(const std::string& path, std::string_view bytes, std::error_code& ec);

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

// Deletes the name `path`: a file, a symlink (not its target), a FIFO. A
// directory is not removed (ec is set).
void remove_file(const std::string& path, std::error_code& ec);

// Deletes every regular file and symlink in `directory` whose name satisfies
// `matches`; directories and other kinds of file are left alone. Goes on past
// a name that cannot be deleted; `ec` holds the first failure.
void remove_matching(const std::string& directory,
                     const std::function<bool(std::string_view name)>& matches,
                     std::error_code& ec);

// An exclusive advisory lock on a directory or a file, held until the object
// is destroyed. Other processes that lock the same file wait or fail; so does
// another lock of the same file in this process. The lock leaves nothing
// behind on disk. On a local file system every process that shares the file
// sees it, whatever its namespaces.
class HeldLock {
 public:
  HeldLock() = default;
  bool held() const { return file_.is_open(); }
  // The identity of the locked file (zero when nothing is held).
  FileIdentity identity() const { return held() ? file_.status().identity : FileIdentity{}; }

  // Locks the directory `path` without waiting: when another holds it, fails
  // with resource busy.
  static HeldLock try_lock_directory(const std::string& path, std::error_code& ec);

  // Locks the directory `path`. When another process holds it, calls
  // `on_wait` once and tries again until `wait_seconds` have passed; then
  // fails with resource busy.
  static HeldLock lock_directory(const std::string& path, int wait_seconds,
                                 const std::function<void()>& on_wait, std::error_code& ec);

  // Locks the file `path` (followed when a symlink, created when missing),
  // waiting as long as another process holds it. A name that is no regular file (the null
  // device, a FIFO) is opened but not locked: held() is false, ec is clear.
  static HeldLock lock_file(const std::string& path, std::error_code& ec);

  // Locks the existing regular file `path` without waiting (resource busy
  // when another holds it); a missing file is not created.
  static HeldLock try_lock_file(const std::string& path, std::error_code& ec);

 private:
  explicit HeldLock(File file) : file_(std::move(file)) {}
  File file_;
};

// Locks the directory `path` in turn. `turnstile` is a file that every run
// locking this directory names alike (the work directory's configuration).
// A run that finds the directory held locks the turnstile as well, if it can,
// and holds it while it waits; it keeps trying the directory itself all the
// while, so a turnstile that cannot be had never keeps it out. With
// `yielding` (a run that has just released the directory and takes it again
// for more of the same work) the turnstile is taken first: while a waiting
// run holds it, the directory is left to that run, for at most
// kYieldSeconds, after which the yielding run waits as any run does. So a
// run that queues up gets in after at most one turn of the yielding run for
// each run queued before it. Fails, as lock_directory does, with resource
// busy once `wait_seconds` have passed; `on_wait` is called once when the
// run has to wait.
inline constexpr int kYieldSeconds = 2;
HeldLock lock_directory_in_turn(const std::string& path, const std::string& turnstile,
                                bool yielding, int wait_seconds,
                                const std::function<void()>& on_wait, std::error_code& ec);

// Locks each directory of `paths` without waiting, all or none: when one is
// held elsewhere, those already locked are released and all are tried again
// after a pause, until `wait_seconds` have passed (then resource busy, none
// held). A directory is locked once however many of `paths` name it, and not
// at all when its identity is in `already_held` (two locks of one directory
// conflict even in one process). A path that is no directory, or that the
// process cannot open, is not locked. `on_wait` is called once when a
// directory is held elsewhere.
std::vector<HeldLock> lock_directories_together(const std::vector<std::string>& paths,
                                                const std::vector<FileIdentity>& already_held,
                                                int wait_seconds,
                                                const std::function<void()>& on_wait,
                                                std::error_code& ec);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_DIRECTORY_H_
