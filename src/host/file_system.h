// The host's file system, as narrow as the run needs it: what the host says
// about a name, and open files (the mapping of the run's file names to host
// paths is path_names.h). Failures come back as std::error_code, in the generic category on
// POSIX; on Windows what the system refused keeps its own code
// (system_category) and only what the host refuses by itself is generic.
// error_map.h turns either into the run's error numbers. Nothing here throws.
//
// File is the one owner of an open file of the host: every read, write,
// length, sync and lock of the host layer goes through it.
#ifndef QUORVINE_HOST_FILE_SYSTEM_H_
#define QUORVINE_HOST_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/path_names.h"

namespace quorvine::host {

// Two names of one file have the same identity (device and inode on POSIX).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { kMissing, kRegular, kDirectory, kSymlink, kDevice, kOther };

struct FileStatus {
  FileKind kind = FileKind::kMissing;
  bool null_device = false;  // a kDevice that is the null device
  std::uint64_t size = 0;    // regular files only
  std::uint64_t links = 1;   // the number of names the file has
  FileIdentity identity;
  // When the file's bytes last changed, in the host's own units (compared,
  // never shown).
  std::int64_t modified = 0;
  // The permission bits, owner and group (POSIX; 0 on Windows).
  std::uint32_t permissions = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
};

// What stands at `path` itself (a symlink is not followed) and at what it
// leads to (followed).
FileStatus status_no_follow(const std::string& path);
FileStatus status_followed(const std::string& path);

// kAppend writes always at the end of the file.
enum class Access { kRead, kWrite, kReadWrite, kAppend };

// An open file. Move-only; closes on destruction.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ != kNoHandle; }
  void close();
  // Closes and reports a failure of the close itself (delayed write errors).
  void close_checked(std::error_code& ec);

  // Opens `path` with `access`, following a symlink. `create` makes a missing
  // file. A directory is refused (is_a_directory). Opening never blocks on a
  // FIFO. A missing file whose directory is missing too reports
  // not_a_directory, so callers can tell "no such path" from "no such file".
  // `opened`, when given, receives the open file's status, as status() would
  // give it.
  static File open(const std::string& path, Access access, bool create, std::error_code& ec,
                   FileStatus* opened = nullptr);

  // Opens for reading the regular file that stands at `path` itself: a
  // symlink is refused (too_many_symbolic_link_levels), a directory
  // (is_a_directory), a FIFO or a device (not_supported) without opening it.
  // `status`, when given, receives the opened file's status. With
  // `look_first` false the name is not looked at before the open: for a name
  // a directory listing has just shown to be a regular file, where a FIFO
  // put there meanwhile is opened without waiting and then refused.
  static File open_regular_source(const std::string& path, std::error_code& ec,
                                  FileStatus* status = nullptr, bool look_first = true);

  // Creates `path` afresh for writing: whatever stands at the name (a file, a
  // symlink, another name of a hard-linked file) is unlinked first, never
  // opened or written through. A directory or a device at the name is
  // refused (is_a_directory, not_supported).
  static File create_fresh(const std::string& path, std::error_code& ec);

  // The creations below take, as `directory`, the status of the directory
  // the new file is made in when the caller has it (the store's name view), so that it
  // is not asked for again; nullptr when it must be asked for.

  // Opens `path` for writing, created when missing, keeping its bytes, as a
  // file that this name alone stands for: a symlink or one name of a
  // hard-linked file at `path` is unlinked and a new empty file made in its
  // place, so nothing is ever written through to another file. A device is
  // opened as it is; a directory is refused.
  // `opened` as for open().
  static File open_unshared(const std::string& path, std::error_code& ec,
                            FileStatus* opened = nullptr, const FileStatus* directory = nullptr);

  // Creates `path`, which must not exist (file_exists), not following a link;
  // open for reading and writing. With `owner_only` no one but the owner may
  // read it (on POSIX, mode 0600) until its permissions are set.
  static File create_exclusive(const std::string& path, std::error_code& ec,
                               bool owner_only = false, const FileStatus* directory = nullptr);

  // Creates `path` as create_exclusive does, for a temporary file of this
  // process: on Windows no other process may delete or rename it while it is
  // open (it is renamed and deleted through this handle only). `owner_only`
  // as for create_exclusive.
  static File create_temporary(const std::string& path, std::error_code& ec,
                               bool owner_only = false, const FileStatus* directory = nullptr);

  // Opens the directory `path` for reading, as a handle to lock or sync.
  static File open_directory(const std::string& path, std::error_code& ec);

  // Inside the open directory `directory`: opens the regular file `name`
  // for reading, or the directory `name` for listing, as the name stands now
  // (a symlink or, on Windows, a link's reparse point is refused:
  // too_many_symbolic_link_levels, or not_a_directory where a directory is
  // asked for on POSIX; anything else of the wrong kind: not_supported), never blocking on a FIFO.
  // So a walk down a tree never leaves the directory it has open, whatever is renamed meanwhile.
  static File open_regular_at(const File& directory, const std::string& name, std::error_code& ec,
                              FileStatus* opened = nullptr);
  static File open_directory_at(const File& directory, const std::string& name,
                                std::error_code& ec);

  // The host's handle, for the platform code of the host layer only.
  std::intptr_t native() const { return handle_; }

  // Reads up to `size` bytes; fewer only at the end of the file.
  std::size_t read(char* data, std::size_t size, std::error_code& ec);
  // Writes all of `size` bytes unless the system stops early: returns what was
  // written (less than `size`: the disk is full, or ec says why).
  std::size_t write(const char* data, std::size_t size, std::error_code& ec);
  // The same at byte `position` of the file, whatever the file position
  // (which these leave as it is on POSIX).
  std::size_t read_at(std::uint64_t position, char* data, std::size_t size, std::error_code& ec);
  std::size_t write_at(std::uint64_t position, const char* data, std::size_t size,
                       std::error_code& ec);
  void seek(std::uint64_t position, std::error_code& ec);
  // The length of a regular file; 0 for a device.
  std::uint64_t size(std::error_code& ec) const;
  // Cuts a regular file to `length`; a device is left as it is.
  void truncate(std::uint64_t length, std::error_code& ec);
  FileStatus status() const;
  // Forces the file's bytes (or a directory's entries) to the disk.
  void sync(std::error_code& ec);
  // Gives the file the permission bits, and when the process may set them
  // the owner and group, of the regular file `like`, with `standing` a
  // status of `like` taken before (kMissing: there is none) and `own` this
  // file's: on POSIX only what differs is set, and nothing is asked again.
  void take_ownership(const std::string& like, const FileStatus& standing, const FileStatus& own,
                      std::error_code& ec);
  // Gives the file the extended attributes of the file `like` (not
  // followed), its POSIX ACLs among them; each that cannot be set is in the
  // result with the refusal, but a security.* attribute the process may not
  // set, which is passed over. Nothing on Windows (alternate data streams are
  // not copied).
  struct AttributeNotKept {
    std::string name;
    std::error_code error;
  };
  std::vector<AttributeNotKept> copy_attributes_from(const std::string& like);
  // Gives the file the modification time `modified`, in FileStatus's units
  // (another file's status gave it); its access time stays as it is where
  // the host allows. For a file whose bytes are all written: a later write
  // may move the time again.
  void set_modified(std::int64_t modified, std::error_code& ec);

  // Renames `from`, the name this open file stands at, over `to` in the same
  // directory, keeping the file open (on Windows through this handle, which
  // create_temporary made).
  void rename_while_open(const std::string& from, const std::string& to, std::error_code& ec);
  // Deletes `path`, the name this open file stands at, and closes the file.
  void delete_and_close(const std::string& path, std::error_code& ec);

  // An exclusive advisory lock on the whole file, released on close. With
  // `wait` false, a lock held elsewhere fails at once (resource busy).
  void lock_exclusive(bool wait, std::error_code& ec);
  // Releases that lock; the file stays open, to be locked again.
  void unlock(std::error_code& ec);

 private:
  // The host's handle: a descriptor on POSIX, a HANDLE on Windows.
  static constexpr std::intptr_t kNoHandle = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}

  // What open_regular_source refuses before it opens `path`, for what
  // stands there: nothing for a regular file (file_system.cc).
  static std::error_code refusal_before_open(const std::string& path);
  // The platform's pieces of the portable opens: the code of a missing
  // file, and deleting the name `path` with whatever file stands there
  // (true when none stands there now, false with `ec` set otherwise).
  static std::error_code missing_file_error();
  static bool remove_standing(const std::string& path, std::error_code& ec);
  // create_fresh, with the new file's status in `opened` when asked.
  static File fresh_with_status(const std::string& path, std::error_code& ec, FileStatus* opened);

  std::intptr_t handle_ = kNoHandle;
};

// The identity of the directory `path` (a symlink to a directory counts as
// that directory). A missing path, or one that is not a directory, sets `ec`
// and gives a zero identity.
FileIdentity identity_of_directory(const std::string& path, std::error_code& ec);

// True when `path` itself is a regular file (a symlink to one is not).
bool is_regular_file_no_follow(const std::string& path);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_FILE_SYSTEM_H_
