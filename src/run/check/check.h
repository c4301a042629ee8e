// quorvine --check: reads quorvine.cfg as a run does and says, entry by entry,
// what it is, where it leads and whether a run can use it; then the same for
// the ad-line list. Creates, changes and deletes nothing: no work file, no
// log, no lock.
#ifndef QUORVINE_RUN_CHECK_CHECK_H_
#define QUORVINE_RUN_CHECK_CHECK_H_

#include <string>
#include <vector>

#include "host/console.h"
#include "host/path_facts.h"
#include "run/check/check_findings.h"
#include "run/config.h"

namespace quorvine::run {

// What the host reports about the places the configuration names, each
// resolved as the run resolves it.
struct CheckFacts {
  host::PathFacts work_dir;  // the current directory
  host::PathFacts search_dir, target_dir, list_dir, list_file, log_dir, log_file;
  bool search_holds_description = false;  // a regular FILE_ID.DIZ, any case
  std::string log_name;                   // the log's last path component
  // Files in the work directory named like the run's work files
  // (quorvine.lst, zox_id.diz, file_id.*, any case), in byte order.
  std::vector<std::string> work_dir_names;
};

// The command lines a run builds from `config` whose length depends on it,
// in the order the run builds them (the fetch with the entry FILE_ID.DIZ).
std::vector<std::string> command_lines(const Config& config);

// The host's answers for `config`. Looks only; nothing is opened for writing.
CheckFacts gather_facts(const Config& config);

// Findings for the five entries and the command lines they make (each
// against the 124-character limit). Pure.
Findings check_entries(const Config& config, const CheckFacts& facts);

// Why the process may not write (or enter) what `facts` describe, to follow
// "cannot be written by this user" or the host's refusal: the group that may,
// and how this user joins it; empty when no group may.
std::string unwritable_because(const host::PathFacts& facts);

// The whole check in the current directory, one line per finding on
// standard output. Returns 0 when no finding is a problem, 1 otherwise.
int run_check(host::Console& console);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CHECK_CHECK_H_
