// The eleven command steps of a run: finding the descriptions, copying them
// in and back, appending the old and new text to the log, deleting the work
// files.
//
// Each step builds its command line from the configuration exactly as the
// sysop's setup expects it (a fixed text joined with the entries, nothing
// quoted or changed), and a line of more than 124 characters ends the run
// with "Illegal function call" before anything is done. No command
// interpreter is started, though: the line is only measured, and the step
// carries out its effect with host file operations that take the paths as
// values, so a configuration entry or a file name found in an upload
// directory can never be read as shell syntax.
//
// A step's outcome is not examined: a copy, append or delete that fails does
// nothing and the run goes on with whatever files are there. Only the fetch
// and the copy back tell a caller that asks (the archive mode) how they went,
// and a listing that leaves an old list in place ends the run.
//
// Every name goes through host::resolve_path (or the run's scope, which
// gives the same), built as the command line builds it (entry +
// "\file_id.diz"), so the listing, the fetch and the copies back all name the
// same file whatever case it is stored in. Only a regular file is ever taken
// as a description: a FILE_ID.DIZ that is a symlink, a directory, a FIFO or a
// device is not listed and not read.
//
// With a scope that holds the work directory, what a step has written to a
// work file there is not read back: the steps that copy or append that file
// take the bytes they wrote, unless something else has written to it since
// (forget_known).
#ifndef QUORVINE_RUN_COMMAND_STEPS_H_
#define QUORVINE_RUN_COMMAND_STEPS_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/description.h"
#include "base/run_error.h"
#include "files/file_channels.h"
#include "host/file_system.h"
#include "run/config.h"
#include "store/replacement.h"

namespace quorvine::store {
class NameScope;
}  // namespace quorvine::store

namespace quorvine::report {
class LogRecord;
}  // namespace quorvine::report

namespace quorvine::run {

// The most a work copy holds: a description longer than the load takes is
// copied only this far, so the load still refuses it and nothing larger is
// ever written into the work directory.
inline constexpr std::uint64_t kMaxWorkCopy = kMaxDescriptionRead;

// A step's command line and the site at which a line too long for it ends
// the run.
struct CommandLine {
  Site site;
  std::string text;
};

// The lines of the steps that carry configuration values, each built in
// this one place (the --check measures them too). The fetch is built for
// `entry`.
namespace step_lines {
CommandLine list_descriptions(const Config& config);
CommandLine clear_target(const Config& config);
CommandLine fetch_description(const Config& config, std::string_view entry);
CommandLine log_old_text(const Config& config);
CommandLine log_new_text(const Config& config);
CommandLine return_to_search(const Config& config);
CommandLine return_to_target(const Config& config);
}  // namespace step_lines

class CommandSteps {
 public:
  // Called with each command line, after it has been measured and before its
  // effect (the driver flushes the screen there); may be empty.
  using LineObserver = std::function<void(std::string_view line)>;
  // `durable_copies` false: the new description put into search_dir and
  // target_dir is not forced to disk (see RunSettings::durable_copies).
  // `names` (may be null) is the run's scope.
  // What the steps replace goes through `disk`.
  explicit CommandSteps(host::Disk& disk, LineObserver before_command = {},
                        bool durable_copies = true, store::NameScope* names = nullptr);

  // Makes "quorvine.lst" afresh holding the name, as stored, of every regular
  // file in search_dir whose name is FILE_ID.DIZ in any case, in byte order,
  // each followed by CR LF; nothing when there is none. A list that cannot be
  // written is removed, so that no stale list is processed; the host's
  // refusal is kept for work_list_refusal(). When the old list cannot be
  // removed either, the run ends here with the writing's error.
  void list_descriptions(const Config& config);
  // Why the last list_descriptions could not write "quorvine.lst"; empty
  // when it could.
  std::error_code work_list_refusal() const { return work_list_refusal_; }
  // What the last list_descriptions wrote to "quorvine.lst", when the scope
  // holds the work directory.
  const std::optional<files::FileInHand>& work_list() const { return work_list_; }

  // Deletes FILE_ID.DIZ (any case) in target_dir. When target_dir is the very
  // directory search_dir names, nothing is deleted: the description just
  // listed is then cleaned in place.
  void clear_target(const Config& config);

  // Copies the regular file `entry` of search_dir (at most kMaxWorkCopy
  // bytes) over "file_id.diz" in the current directory, and returns the name
  // of the work copy it wrote, for the load to read exactly that file. An
  // entry holding '/' or '\' names no file of search_dir: nothing is copied.
  // A fetch that fails removes the work copy and returns nothing; `failure`,
  // when given, receives why.
  std::optional<std::string> fetch_description(const Config& config, std::string_view entry,
                                               std::error_code* failure = nullptr);

  // Copies the work copy `fetched` over "file_id.old".
  void keep_old_copy(const std::string& fetched);
  // The work copy `fetched` as the fetch wrote it, when the scope holds the
  // work directory (nullptr otherwise).
  const files::FileInHand* work_copy(const std::string& fetched) const { return known(fetched); }

  // Append the bytes of "file_id.old", respectively "zox_id.diz", before
  // their first byte 26, at the end of the log; a missing work file appends
  // (and creates) nothing. With `record`, through the log record the run
  // holds (the log it names is config.log_path).
  void log_old_text(const Config& config, report::LogRecord* record = nullptr);
  void log_new_text(const Config& config, report::LogRecord* record = nullptr);

  // The bytes of "zox_id.diz" as the run wrote them, when the copies back
  // are made from them (a regular file the scope holds); nullptr otherwise.
  const files::FileInHand* new_file() const;

  // "zox_id.diz" was just written with `bytes` and closed; `status` is what
  // its open saw.
  void new_file_written(std::string bytes, const host::FileStatus& status);
  // The file `identity` is written by other means from now on (the log):
  // a work file that it is is read from the disk again.
  void forget_known(const host::FileIdentity& identity);

  // Put a copy of "zox_id.diz" in place of the description `entry` of
  // search_dir, as one atomic replacement. Returns the host's refusal, for a
  // caller that must know the copy is there.
  std::error_code return_to_search(const Config& config, std::string_view entry);
  // The same for FILE_ID.DIZ of target_dir: an existing file keeps its name
  // (e.g. "File_Id.Diz"), a new one is named "file_id.diz". When target_dir
  // is search_dir, the copy goes to `entry` there too.
  void return_to_target(const Config& config, std::string_view entry);

  // Deletes "zox_id.diz".
  void drop_new_file();
  // Deletes the run's work copies: every regular file or symlink of the
  // current directory named file_id.diz or file_id.old, without regard to
  // case (an earlier unzip may have left FILE_ID.DIZ). The line measured is
  // "del file_id.* > nul", but no other file of that pattern is touched: an
  // upload or a file of the sysop's named file_id.zip stays.
  void drop_work_copies();
  // Deletes "quorvine.lst".
  void drop_work_list();

 private:
  // Ends the run when `line` is too long, else tells the observer.
  void command(const CommandLine& line) const;
  std::string resolve(std::string_view name) const;
  // The host directory that holds the configured directory's description.
  std::string host_directory_of(const std::string& directory) const;
  // FILE_ID.DIZ of a configured directory, resolved.
  std::string description_in(const std::string& directory) const;
  bool same_directories(const Config& config) const;
  // True when what a step writes to a work file may be taken for its bytes.
  bool keeps_work_files() const;
  // A work file as a step wrote it.
  const files::FileInHand* known(const std::string& path) const;
  void remember(std::string path, std::string bytes, const host::FileStatus& status);
  void forget(const std::string& path);
  // Puts a copy of "zox_id.diz" in place of `name` in the host directory
  // `directory`.
  std::error_code replace_description(const std::string& directory, const std::string& name);
  void append_to_log(const char* work_file, const Config& config, report::LogRecord* record);
  void remove_work_file(const char* name);

  LineObserver before_command_;
  host::Disk* disk_;
  store::Durability copies_;
  store::NameScope* names_;
  std::error_code work_list_refusal_;
  std::optional<files::FileInHand> work_list_;
  std::vector<files::FileInHand> known_;
};

// True when `name` is one of the run's work copies, file_id.diz or
// file_id.old, in any case.
bool is_work_copy_name(std::string_view name);

// True when `name` is one of kWorkFileNames, in any case.
bool is_work_file_name(std::string_view name);

// True when `name` is FILE_ID.DIZ in any case.
bool is_description_name(std::string_view name);

// The host directory that holds the FILE_ID.DIZ of the configured directory
// `configured` (search_dir or target_dir), as the steps resolve it (through
// `names` when given).
std::string description_directory(const std::string& configured, store::NameScope* names = nullptr);

// True when search_dir and target_dir name one directory.
bool same_directories(const Config& config);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_COMMAND_STEPS_H_
