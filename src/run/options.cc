#include "run/options.h"

#include <array>
#include <iterator>
#include <string_view>

#include "report/shown_text.h"

namespace quorvine::run {

namespace {

using CommandSet = unsigned;

constexpr CommandSet bit(Command command) { return 1u << static_cast<unsigned>(command); }

constexpr CommandSet kEveryCommand = ~0u;

enum class Takes {
  kNothing,   // a flag: sets `flag`
  kValue,     // the next argument, into `value`
  kCommand,   // a command of its own
  kOperands,  // a command that takes every later argument as its operand
  kHelp,
  kVersion,
  kEnd,  // "--": the rest is ignored like any other non-option
};

// One option of the command line. Its help line is `label` padded to the
// column of `text`; a "\n" in `text` starts a continued line. The usage
// lines list, for every command, the options that go with it in this order.
struct Option {
  std::array<std::string_view, 3> names;  // the first is the one messages show
  Takes takes;
  std::string_view label;  // the help line's left column
  std::string_view text;
  CommandSet goes_with = kEveryCommand;  // the commands it may come with
  bool Options::*flag = nullptr;
  std::optional<std::string> Options::*value = nullptr;
  std::string_view needs = {};  // what a value or an operand list lacks: "a directory"
  Command command = Command::kRun;
  std::string_view usage = {};  // a command's own part of its usage line
};

constexpr CommandSet kRunOrArchive = bit(Command::kRun) | bit(Command::kArchive);
constexpr CommandSet kWalks = bit(Command::kPreview) | bit(Command::kArchive);

const Option kOptions[] = {
    {.names = {"-C"},
     .takes = Takes::kValue,
     .label = "-C DIR",
     .text = "change into DIR first (quorvine.cfg and the work files)",
     .value = &Options::directory,
     .needs = "a directory"},
    {.names = {"--quiet"},
     .takes = Takes::kNothing,
     .label = "--quiet",
     .text = "nothing on standard output but a failure report",
     .goes_with = kRunOrArchive,
     .flag = &Options::quiet},
    {.names = {"--keep-layout"},
     .takes = Takes::kNothing,
     .label = "--keep-layout",
     .text = "cut each listed line and keep every other byte of FILE_ID.DIZ\n"
             "where it stands: no collapsing, no re-wrap (box art stays)",
     .goes_with = kRunOrArchive | bit(Command::kPreview),
     .flag = &Options::keep_layout},
    {.names = {"--keep-comments"},
     .takes = Takes::kNothing,
     .label = "--keep-comments",
     .text = "with --archive and --preview: leave every archive comment\n"
             "as it is (by default its listed lines are cut, layout kept)",
     .goes_with = bit(Command::kArchive) | bit(Command::kPreview),
     .flag = &Options::keep_comments},
    {.names = {"--archive"},
     .takes = Takes::kOperands,
     .label = "--archive ARCHIVE",
     .text = "clean the FILE_ID.DIZ inside each ZIP, LHA or ARJ archive, and\n"
             "its FILE_ID.ANS, DESC.SDI and comment",
     .needs = "at least one archive",
     .command = Command::kArchive,
     .usage = "--archive ARCHIVE..."},
    {.names = {"--exit-zero"},
     .takes = Takes::kNothing,
     .label = "--exit-zero",
     .text = "with --archive: end with status 0 whatever happens, go on\n"
             "after a failure, one line on standard error per archive\n"
             "left as it is",
     .goes_with = bit(Command::kArchive),
     .flag = &Options::exit_zero},
    {.names = {"--description-to"},
     .takes = Takes::kValue,
     .label = "--description-to FILE",
     .text = "with --archive and one archive: write FILE with the\n"
             "archive's FILE_ID.DIZ as the board will read it",
     .goes_with = bit(Command::kArchive),
     .value = &Options::description_to,
     .needs = "a file"},
    {.names = {"--check"},
     .takes = Takes::kCommand,
     .label = "--check",
     .text = "say whether quorvine.cfg and the list are usable; change nothing",
     .command = Command::kCheck,
     .usage = "--check"},
    {.names = {"--preview"},
     .takes = Takes::kOperands,
     .label = "--preview [PATH]",
     .text = "show what a run would make of each description; write nothing",
     .command = Command::kPreview,
     .usage = "--preview [PATH...]"},
    {.names = {"--list"},
     .takes = Takes::kValue,
     .label = "--list FILE",
     .text = "with --preview: use this ad-line list instead",
     .goes_with = bit(Command::kPreview),
     .value = &Options::list,
     .needs = "a file"},
    {.names = {"--unused"},
     .takes = Takes::kNothing,
     .label = "--unused",
     .text = "with --preview: list each list line that cut nothing",
     .goes_with = bit(Command::kPreview),
     .flag = &Options::unused},
    {.names = {"--html"},
     .takes = Takes::kValue,
     .label = "--html FILE",
     .text = "with --preview: also write the before and after as an HTML page",
     .goes_with = bit(Command::kPreview),
     .value = &Options::html,
     .needs = "a file"},
    {.names = {"-j"},
     .takes = Takes::kValue,
     .label = "-j N",
     .text = "with --archive or --preview: read and clean on N threads\n"
             "(default: the cores, at most 8, for --preview, two for\n"
             "--archive; -j 1: one at a time)",
     .goes_with = kWalks,
     .value = &Options::jobs,
     .needs = "a number of threads"},
    {.names = {"-h", "--help", "/?"},
     .takes = Takes::kHelp,
     .label = "-h, --help, /?",
     .text = "show this help"},
    {.names = {"--version"},
     .takes = Takes::kVersion,
     .label = "--version",
     .text = "show the version and the platform"},
    {.names = {"--"}, .takes = Takes::kEnd, .label = "--", .text = "end of the options"},
};

constexpr std::size_t kOptionCount = std::size(kOptions);

bool is_command(const Option& option) {
  return option.takes == Takes::kCommand || option.takes == Takes::kOperands;
}

const Option* find_option(std::string_view arg) {
  for (const Option& option : kOptions) {
    for (std::string_view name : option.names) {
      if (!name.empty() && name == arg) return &option;
    }
  }
  return nullptr;
}

std::string_view command_name(Command command) {
  for (const Option& option : kOptions) {
    if (is_command(option) && option.command == command) return option.names[0];
  }
  return {};
}

const Option& command_option(Command command) {
  for (const Option& option : kOptions) {
    if (is_command(option) && option.command == command) return option;
  }
  return kOptions[0];  // not reached: every command but the plain run has its row
}

ParsedOptions failed(std::string message) {
  ParsedOptions result;
  result.usage_error = "quorvine: " + message + " (quorvine --help lists the options)";
  return result;
}

// Why `option` cannot come with `command`; empty when it can.
std::string misplaced(const Option& option, Command command) {
  const CommandSet allowed = option.goes_with;
  if ((allowed & bit(command)) != 0) return {};
  std::string name(option.names[0]);
  // Commands of their own only: named.
  std::string commands;
  CommandSet named = 0;
  for (const Option& row : kOptions) {
    if (!is_command(row) || (allowed & bit(row.command)) == 0) continue;
    commands += (named != 0 ? " or " : "") + std::string(row.names[0]);
    named |= bit(row.command);
  }
  if (named != 0 && named == allowed) return name + " goes with " + commands + " only";
  return name + " does not go with " + std::string(command_name(command));
}

// What the arguments have said so far.
struct Parse {
  Options options;
  bool help = false;
  bool version = false;
  std::string conflict;
  std::array<bool, kOptionCount> given{};
};

void take_command(Parse& parse, const Option& option) {
  const Command before = parse.options.command;
  if (before != Command::kRun && before != option.command && parse.conflict.empty()) {
    parse.conflict = std::string(command_name(before)) + " and " + std::string(option.names[0]) +
                     " cannot be used together";
  }
  parse.options.command = option.command;
}

// Everything from `first` on is an operand; a "--" standing first is dropped.
void take_operands(Parse& parse, std::vector<std::string>& args, std::size_t first) {
  if (first < args.size() && args[first] == "--") ++first;
  parse.options.operands.assign(
      std::make_move_iterator(args.begin() + static_cast<std::ptrdiff_t>(first)),
      std::make_move_iterator(args.end()));
}

// The first rule the whole command line breaks; empty when it breaks none.
std::string broken_rule(const Parse& parse) {
  if (!parse.conflict.empty()) return parse.conflict;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (!parse.given[i]) continue;
    std::string why = misplaced(kOptions[i], parse.options.command);
    if (!why.empty()) return why;
  }
  if (parse.options.command == Command::kRun) return {};
  const Option& command = command_option(parse.options.command);
  if (!command.needs.empty() && parse.options.operands.empty()) {
    return std::string(command.names[0]) + " needs " + std::string(command.needs);
  }
  if (parse.options.description_to && parse.options.operands.size() != 1) {
    return "--description-to goes with one archive only";
  }
  return {};
}

// The threads -j asks for, into `parse`; why it cannot be used, or empty.
std::string take_threads(Parse& parse) {
  if (!parse.options.jobs) return {};
  const std::string& jobs = *parse.options.jobs;
  unsigned threads = 0;
  for (const char digit : jobs) {
    if (digit < '0' || digit > '9' || threads > kMostJobs) {
      threads = kMostJobs + 1;
      break;
    }
    threads = threads * 10 + static_cast<unsigned>(digit - '0');
  }
  if (threads < 1 || threads > kMostJobs) {
    return "-j needs a number of threads from 1 to " + std::to_string(kMostJobs) + ", not " +
           report::shown_argument(jobs);
  }
  parse.options.threads = threads;
  return {};
}

}  // namespace

ParsedOptions parse_options(std::vector<std::string> args) {
  Parse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Option* option = find_option(args[i]);
    if (option == nullptr) {
      if (args[i].empty() || args[i][0] != '-') continue;  // the board's upload name, say
      return failed("unknown option " + report::shown_argument(args[i]));
    }
    parse.given[static_cast<std::size_t>(option - kOptions)] = true;
    const std::string name(option->names[0]);
    switch (option->takes) {
      case Takes::kHelp:
        parse.help = true;
        break;
      case Takes::kVersion:
        parse.version = true;
        break;
      case Takes::kNothing:
        parse.options.*(option->flag) = true;
        break;
      case Takes::kValue: {
        if (i + 1 == args.size()) return failed(name + " needs " + std::string(option->needs));
        std::optional<std::string>& value = parse.options.*(option->value);
        if (value) return failed(name + " given twice");
        value = std::move(args[++i]);
        break;
      }
      case Takes::kCommand:
        take_command(parse, *option);
        break;
      case Takes::kOperands:
        take_command(parse, *option);
        take_operands(parse, args, i + 1);
        i = args.size();
        break;
      case Takes::kEnd:
        i = args.size();
        break;
    }
  }

  if (parse.help || parse.version) {
    Options asked;
    asked.command = parse.help ? Command::kHelp : Command::kVersion;
    return ParsedOptions{asked, ""};
  }
  std::string why = broken_rule(parse);
  if (why.empty()) why = take_threads(parse);
  if (!why.empty()) return failed(why);
  return ParsedOptions{std::move(parse.options), ""};
}

std::string help_text() {
  constexpr std::size_t kTextColumn = 21;
  std::string help;
  auto usage_line = [&](std::string_view head, Command command, std::string_view own) {
    help += head;
    for (const Option& option : kOptions) {
      if (option.takes != Takes::kNothing && option.takes != Takes::kValue) continue;
      if ((option.goes_with & bit(command)) == 0) continue;
      help += " [" + std::string(option.label) + "]";
    }
    if (!own.empty()) help += " " + std::string(own);
    help += '\n';
  };
  usage_line("Usage: quorvine", Command::kRun, {});
  for (const Option& option : kOptions) {
    if (is_command(option)) {
      usage_line("       quorvine", option.command, option.usage);
    }
  }
  help +=
      "Cuts the ad lines of the list out of FILE_ID.DIZ descriptions, as quorvine.cfg\n"
      "in the current directory says. Without options: one run. Boards show\n"
      "FILE_ID.ANS first, then FILE_ID.DIZ, then DESC.SDI; --preview cuts each by its\n"
      "own rule, --archive and --preview also cut the ZIP archive comment.\n";
  for (const Option& option : kOptions) {
    std::string line = "  " + std::string(option.label);
    // A label too long for the column has its text on the lines below.
    if (line.size() >= kTextColumn) {
      help += line + '\n';
      line.clear();
    }
    line.resize(kTextColumn, ' ');
    std::string_view text = option.text;
    for (;;) {
      const std::size_t end = text.find('\n');
      help += line + std::string(text.substr(0, end)) + '\n';
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
      line.assign(kTextColumn, ' ');
    }
  }
  help += "Arguments that do not begin with '-' are ignored.\n";
  return help;
}

}  // namespace quorvine::run
