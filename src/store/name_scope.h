// The names of the directories one run holds locked, kept in memory for as
// long as it holds them.
//
// A run works in three directories that it locks against every other run
// (its work directory, search_dir and target_dir) and looks names up in them
// again and again, each time without regard to case. A NameScope takes over
// those locks; it lists each directory once, through the lock's own handle,
// and from then on answers every lookup there from that listing, which the
// store keeps exact: every name that the store's functions and the file
// layer, given the scope, create, rename or delete there is noted in it. So the lookups give what a
// fresh look at the directory would give, as long as only the run changes
// names in them, which is what the locks are for. A name another program
// puts there meanwhile is not seen (as it would not be a moment earlier).
//
// Directories the scope does not hold are looked at afresh every time, as
// resolve_path does. The scope belongs to one run (one archive's run in the
// archive mode): the run makes it, hands it down, and releases it when it
// ends. On Windows, whose file names are compared without regard to case by
// the system itself, the scope holds the locks and syncs through them but
// keeps no listings: every question about a name is left to the system.
#ifndef QUORVINE_STORE_NAME_SCOPE_H_
#define QUORVINE_STORE_NAME_SCOPE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/file_system.h"
#include "host/held_names.h"
#include "host/lock.h"

namespace quorvine::store {

using host::ResolvedName;

class NameScope final : public host::HeldNames {
 public:
  NameScope();
  ~NameScope();
  NameScope(const NameScope&) = delete;
  NameScope& operator=(const NameScope&) = delete;

  // Takes over `lock`, held on the directory `path` (a host path as the
  // run's resolutions give it: "." is the current directory); released with
  // release() or the scope. A path naming a directory the scope holds
  // already adds that name for it and drops the second lock.
  void hold(host::HeldLock lock, const std::string& path);
  // `path` is another name of the held directory `identity` (nothing when
  // the scope holds no such directory).
  void also_names(const std::string& path, const host::FileIdentity& identity);
  // The identities of the held directories.
  std::vector<host::FileIdentity> held() const;
  // The held directory `path` names, if any (by its names given so far).
  std::optional<host::FileIdentity> identity_of(const std::string& path) const;
  // Releases every lock and forgets every listing.
  void release();
  // Hands back the lock on the held directory `identity`, which the scope
  // no longer holds (nothing held when it held none such).
  host::HeldLock take_back(const host::FileIdentity& identity);

  // resolve_path, from memory where the scope holds the directory.
  std::string resolve(std::string_view name) { return look_up(name).path; }
  ResolvedName look_up(std::string_view name);
  // The host directory in which the last component of `name` is looked up:
  // split_path(resolve(name)).directory, without looking at that component.
  std::string resolve_directory_of(std::string_view name);

  // The length resolve_path's full_path_length gives, the current
  // directory asked once.
  std::size_t full_path_length(const std::string& path);

  // --- For the functions that make and delete names (store, files) ------

  // What stands at `path` in a held directory, as its listing tells it:
  // kMissing for no such name; nullopt when the scope cannot tell (a
  // directory it does not hold, a kind the listing did not give).
  std::optional<host::FileKind> known_kind(const std::string& path);
  // The names in the held directory `directory` that satisfy `matches`, in
  // byte order, each with its kind as known_kind gives it (nullopt: not
  // told); nullopt when the scope does not hold `directory`.
  struct Listed {
    std::string name;
    std::optional<host::FileKind> kind;
  };
  std::optional<std::vector<Listed>> names_in(const std::string& directory,
                                              const std::function<bool(std::string_view)>& matches);
  // A name made (a file of `kind`) or deleted at `path` by the run.
  void note_present(const std::string& path, host::FileKind kind = host::FileKind::kRegular);
  void note_absent(const std::string& path);
  // What the held directory `directory` was when it was locked (its
  // permissions and group, for the files made there); nullptr when the
  // scope does not hold it.
  const host::FileStatus* directory_status(const std::string& directory);
  // The handle of the lock on the held directory `directory`, through which
  // a rename there is forced to the disk; nullptr when the scope does not
  // hold it.
  const host::File* lock_handle(const std::string& directory);

  // The resolution's questions (host/held_names.h).
  std::optional<Match> match(std::string_view directory, std::string_view component) override;
  void remember_directory(std::string_view written, std::string_view resolved) override;
  std::optional<std::string> known_directory(std::string_view written) const override;

 private:
  struct Directory;
  // The held directory a path names, by the names given so far (nullptr:
  // none).
  Directory* find(std::string_view directory) const;
  // The same, asking the system for the identity of a name not given yet.
  Directory* find_asking(const std::string& directory);
  // The directory's listing, read through its lock once (false when it
  // cannot be read or is not kept on this platform).
  bool listed(Directory& directory);

  std::vector<std::unique_ptr<Directory>> held_;
  std::vector<std::pair<std::string, std::string>> directories_;  // written, resolved
  std::vector<std::string> not_held_;  // names asked about that are no held directory
  std::optional<std::size_t> current_directory_length_;
};

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_NAME_SCOPE_H_
