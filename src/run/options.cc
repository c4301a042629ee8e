#include "run/options.h"

#include <iterator>
#include <string_view>

#include "report/shown_text.h"

namespace quorvine::run {

namespace {

const char* command_name(Command command) {
  switch (command) {
    case Command::kCheck:
      return "--check";
    case Command::kPreview:
      return "--preview";
    case Command::kArchive:
      return "--archive";
    default:
      return "";
  }
}

ParsedOptions failed(std::string message) {
  ParsedOptions result;
  result.usage_error = "quorvine: " + message + " (quorvine --help lists the options)";
  return result;
}

}  // namespace

ParsedOptions parse_options(std::vector<std::string> args) {
  Options options;
  bool help = false;
  bool version = false;
  std::string conflict;
  auto set_command = [&](Command command) {
    if (options.command != Command::kRun && options.command != command && conflict.empty()) {
      conflict = std::string(command_name(options.command)) + " and " + command_name(command) +
                 " cannot be used together";
    }
    options.command = command;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;  // the rest is ignored like any other non-option
    if (arg == "/?") {
      help = true;
      continue;
    }
    if (arg.empty() || arg[0] != '-') continue;  // the board's upload name, say

    if (arg == "-C" || arg == "--list" || arg == "--html") {
      if (i + 1 == args.size()) {
        return failed(arg == "-C" ? "-C needs a directory" : arg + " needs a file");
      }
      std::optional<std::string>& value = arg == "-C"       ? options.directory
                                          : arg == "--list" ? options.list
                                                            : options.html;
      if (value) return failed(arg + " given twice");
      value = args[++i];
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--exit-zero") {
      options.exit_zero = true;
    } else if (arg == "--check") {
      set_command(Command::kCheck);
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--preview" || arg == "--archive") {
      set_command(arg == "--preview" ? Command::kPreview : Command::kArchive);
      std::size_t first = i + 1;
      if (first < args.size() && args[first] == "--") ++first;
      options.operands.assign(
          std::make_move_iterator(args.begin() + static_cast<std::ptrdiff_t>(first)),
          std::make_move_iterator(args.end()));
      break;
    } else {
      return failed("unknown option " + report::shown_argument(arg));
    }
  }

  if (help || version) {
    Options asked;
    asked.command = help ? Command::kHelp : Command::kVersion;
    return ParsedOptions{asked, ""};
  }
  if (!conflict.empty()) return failed(conflict);
  if (options.list && options.command != Command::kPreview) {
    return failed("--list goes with --preview only");
  }
  if (options.html && options.command != Command::kPreview) {
    return failed("--html goes with --preview only");
  }
  if (options.quiet &&
      (options.command == Command::kCheck || options.command == Command::kPreview)) {
    return failed(std::string("--quiet does not go with ") + command_name(options.command));
  }
  if (options.exit_zero && options.command != Command::kArchive) {
    return failed("--exit-zero goes with --archive only");
  }
  if (options.command == Command::kArchive && options.operands.empty()) {
    return failed("--archive needs at least one archive");
  }
  return ParsedOptions{options, ""};
}

std::string help_text() {
  return "Usage: quorvine [-C DIR] [--quiet]\n"
         "       quorvine [-C DIR] [--quiet] [--exit-zero] --archive ARCHIVE...\n"
         "       quorvine [-C DIR] --check\n"
         "       quorvine [-C DIR] [--list FILE] [--html FILE] --preview [PATH...]\n"
         "Cuts the ad lines of the list out of FILE_ID.DIZ descriptions, as quorvine.cfg\n"
         "in the current directory says. Without options: one run.\n"
         "  -C DIR             change into DIR first (quorvine.cfg and the work files)\n"
         "  --quiet            nothing on standard output but a failure report\n"
         "  --archive ARCHIVE  clean the FILE_ID.DIZ inside each ZIP archive given\n"
         "  --exit-zero        with --archive: end with status 0 whatever happens, go on\n"
         "                     after a failure, one line on standard error per archive\n"
         "                     left as it is\n"
         "  --check            say whether quorvine.cfg and the list are usable; change nothing\n"
         "  --preview [PATH]   show what a run would make of each description; write nothing\n"
         "  --list FILE        with --preview: use this ad-line list instead\n"
         "  --html FILE        with --preview: also write the before and after as an HTML page\n"
         "  -h, --help, /?     show this help\n"
         "  --version          show the version and the platform\n"
         "  --                 end of the options\n"
         "Arguments that do not begin with '-' are ignored.\n";
}

}  // namespace quorvine::run
