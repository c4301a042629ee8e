// The commands: the command line turned into one of the things
// quorvine does, and the exit status.
#ifndef QUORVINE_RUN_COMMANDS_H_
#define QUORVINE_RUN_COMMANDS_H_

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/disk.h"
#include "run/plain_run/run_driver.h"

namespace quorvine::run {

// The exit status of a command line that cannot be used: nothing was touched.
inline constexpr int kUsageStatus = 2;

// "quorvine 5.00 (Linux x86_64)": the version and the platform of the build.
std::string version_line();

// `args` without the program's name. In this order: the options are parsed
// (a usage error is one line on standard error and status 2); --help and
// --version answer on standard output without reading or writing a file;
// -C DIR changes into DIR (a failure is a line on standard error and status
// 2), after relative operands and --list have been taken from the starting
// directory; then the run (quiet or not), --check, --preview or --archive.
// A run or an archive run ignores the break key from here on.
// `settings` are those of every run it starts; what the runs write goes
// through `disk`.
// The names move into the call: an archive call names thousands.
int run_main(std::vector<std::string> args, host::Console& console, host::Clock& clock,
             host::Disk& disk, const RunSettings& settings = {});

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_COMMANDS_H_
