// The eleven command steps of a run: finding the description, copying it in
// and back, appending the old and new text to the log, deleting the work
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
// nothing and the run goes on with whatever files are there.
//
// Every name goes through host::resolve_path, built as the command line
// builds it (entry + "\file_id.diz"), so the listing, the fetch and the copies
// back all name the same file whatever case it is stored in. Only a regular
// file is ever taken as a description: a FILE_ID.DIZ that is a symlink, a
// directory, a FIFO or a device is not listed and not read.
#ifndef QUORVINE_RUN_COMMAND_STEPS_H_
#define QUORVINE_RUN_COMMAND_STEPS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "run/config.h"

namespace quorvine::run {

// Work files in the current directory.
inline constexpr const char kWorkListName[] = "quorvine.lst";
inline constexpr const char kWorkCopyName[] = "file_id.diz";
inline constexpr const char kOldCopyName[] = "file_id.old";
inline constexpr const char kNewFileName[] = "zox_id.diz";

// The longest command line a step may build.
inline constexpr std::size_t kMaxCommandLine = 124;

// Checks the command line's length (at most 124 characters, else "Illegal
// function call" at `site`, nothing done), calls `before` (may be empty) and
// then carries out `effect`.
void run_command(std::string_view command_line, Site site, const std::function<void()>& before,
                 const std::function<void()>& effect);

class CommandSteps {
 public:
  // `before_command` is called before every command (the driver flushes the
  // screen there); it may be empty.
  explicit CommandSteps(std::function<void()> before_command = {});

  // Creates or empties "quorvine.lst" and writes into it the name, as stored,
  // of the regular file FILE_ID.DIZ (any case) in search_dir, followed by
  // CR LF; nothing when there is none.
  void list_descriptions(const Config& config);

  // Deletes FILE_ID.DIZ (any case) in target_dir. When target_dir is the very
  // directory search_dir names, nothing is deleted: the description just
  // listed is then cleaned in place.
  void clear_target(const Config& config);

  // Copies the regular file `entry` of search_dir over "file_id.diz" in the
  // current directory. An entry holding '/' or '\' names no file of
  // search_dir: nothing is copied.
  void fetch_description(const Config& config, std::string_view entry);

  // Copies "file_id.diz" over "file_id.old".
  void keep_old_copy();

  // Append every byte of "file_id.old", respectively "zox_id.diz", at the end
  // of the log; a missing work file appends (and creates) nothing.
  void log_old_text(const Config& config);
  void log_new_text(const Config& config);

  // Put a copy of "zox_id.diz" in place of FILE_ID.DIZ in search_dir,
  // respectively target_dir, as one atomic replacement. An existing file keeps
  // its name (e.g. "File_Id.Diz"); a new one is named "file_id.diz".
  void return_to_search(const Config& config);
  void return_to_target(const Config& config);

  // Deletes "zox_id.diz".
  void drop_new_file();
  // Deletes every regular file or symlink of the current directory named
  // file_id or file_id.<anything>, without regard to case.
  void drop_work_copies();
  // Deletes "quorvine.lst".
  void drop_work_list();

  // The command line of each step.
  static std::string list_descriptions_line(const Config& config);
  static std::string clear_target_line(const Config& config);
  static std::string fetch_description_line(const Config& config, std::string_view entry);
  static std::string keep_old_copy_line();
  static std::string log_old_text_line(const Config& config);
  static std::string log_new_text_line(const Config& config);
  static std::string return_to_search_line(const Config& config);
  static std::string return_to_target_line(const Config& config);
  static std::string drop_new_file_line();
  static std::string drop_work_copies_line();
  static std::string drop_work_list_line();

 private:
  void run(std::string_view line, Site site, const std::function<void()>& effect) const;

  std::function<void()> before_command_;
};

// True when `entry` names a regular file (not a symlink) in the current
// directory, looked up without regard to case. The driver skips the cycle of
// an entry whose description could not be fetched.
bool work_copy_present(std::string_view entry);

// True when `name` is matched by the wildcard file_id.* (any case): "file_id"
// itself or "file_id." followed by anything.
bool is_work_copy_name(std::string_view name);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_COMMAND_STEPS_H_
