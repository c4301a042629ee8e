// The command line: what the sysop asked for, before anything is touched.
// Every option is one row of the table in options.cc: its names, its
// argument, the commands it goes with and its help line; help_text() shows
// the usage lines and the options from that table.
//
// Options come first. A command that takes operands (--archive, --preview)
// takes every argument after it (a "--" standing first among them is
// dropped). "--" ends the options. An argument that does not begin with '-'
// and is no option's value is ignored, as boards pass the upload's name to
// every command they start; "/?" is the one such argument that counts.
#ifndef QUORVINE_RUN_OPTIONS_H_
#define QUORVINE_RUN_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::run {

enum class Command {
  kRun,  // the plain run (nothing asked, or only -C and --quiet)
  kHelp,
  kVersion,
  kCheck,
  kPreview,
  kArchive,
};

struct Options {
  Command command = Command::kRun;
  std::optional<std::string> directory;  // -C DIR, as given
  bool quiet = false;
  bool exit_zero = false;           // --exit-zero (with --archive only)
  bool unused = false;              // --unused (with --preview only)
  bool keep_layout = false;         // --keep-layout
  bool keep_comments = false;       // --keep-comments (with --archive and --preview)
  std::optional<std::string> list;  // --list FILE, as given
  std::optional<std::string> html;  // --html FILE, as given (with --preview only)
  // --description-to FILE (with --archive and one archive only), as given.
  std::optional<std::string> description_to;
  std::optional<std::string> jobs;  // -j N, as given
  // The threads of the walk, from -j: 0 when not given (the machine's
  // choice), else 1 to kMostJobs.
  unsigned threads = 0;
  std::vector<std::string> operands;  // --preview PATHs or --archive ARCHIVEs, as given
};

// The most threads -j may ask for.
inline constexpr unsigned kMostJobs = 64;

struct ParsedOptions {
  Options options;
  // One line for standard error when the arguments are not usable (an
  // unknown option, a missing value, a combination that makes no sense);
  // empty otherwise.
  std::string usage_error;
};

// `args` without the program's own name. Pure: looks at nothing but the
// strings. --help and --version win over every other option given with them
// (they do nothing harmful); an unknown option is an error all the same.
// The operands are moved out of `args`.
ParsedOptions parse_options(std::vector<std::string> args);

// The help text, one line per option, each ending in LF.
std::string help_text();

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_OPTIONS_H_
