#include "run/options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvine::run {
namespace {

using Args = std::vector<std::string>;

struct Good {
  Args args;
  Command command;
  std::optional<std::string> directory;
  bool quiet;
  std::optional<std::string> list;
  Args operands;
};

TEST(ParseOptions, AcceptsTheCommandLinesOfEveryMode) {
  const Good cases[] = {
      {{}, Command::kRun, {}, false, {}, {}},
      // A board passes the upload's name: ignored, before or after options.
      {{"UPLOAD.ZIP"}, Command::kRun, {}, false, {}, {}},
      {{"upload.zip", "--quiet"}, Command::kRun, {}, true, {}, {}},
      {{"-C", "/var/lib/q", "--quiet", "x"}, Command::kRun, "/var/lib/q", true, {}, {}},
      // After "--" nothing is an option any more.
      {{"--", "--check", "-x"}, Command::kRun, {}, false, {}, {}},
      {{"-C", "-odd", "--check"}, Command::kCheck, "-odd", false, {}, {}},
      {{"--preview"}, Command::kPreview, {}, false, {}, {}},
      {{"--list", "new.bad", "--preview", "a", "b"},
       Command::kPreview,
       {},
       false,
       "new.bad",
       {"a", "b"}},
      // Every argument after --preview or --archive is an operand.
      {{"--preview", "--check", "/?"}, Command::kPreview, {}, false, {}, {"--check", "/?"}},
      {{"--preview", "--", "-dash.diz"}, Command::kPreview, {}, false, {}, {"-dash.diz"}},
      {{"--preview", "--html", "x"}, Command::kPreview, {}, false, {}, {"--html", "x"}},
      {{"-C", "w", "--quiet", "--archive", "a.zip", "-b.zip"},
       Command::kArchive,
       "w",
       true,
       {},
       {"a.zip", "-b.zip"}},
      {{"--check", "--check"}, Command::kCheck, {}, false, {}, {}},
      // Help and version win over what comes with them; help over version.
      {{"--help"}, Command::kHelp, {}, false, {}, {}},
      {{"-h"}, Command::kHelp, {}, false, {}, {}},
      {{"UPLOAD.ZIP", "/?"}, Command::kHelp, {}, false, {}, {}},
      {{"--check", "--version", "--list", "x"}, Command::kVersion, {}, false, {}, {}},
      {{"--version", "--check", "--help"}, Command::kHelp, {}, false, {}, {}},
      {{"--help", "--archive"}, Command::kHelp, {}, false, {}, {}},
  };
  for (const Good& c : cases) {
    std::ostringstream name;
    for (const std::string& a : c.args) name << " [" << a << "]";
    SCOPED_TRACE(name.str());
    ParsedOptions parsed = parse_options(c.args);
    ASSERT_EQ(parsed.usage_error, "");
    EXPECT_EQ(parsed.options.command, c.command);
    if (c.command == Command::kHelp || c.command == Command::kVersion) continue;
    EXPECT_EQ(parsed.options.directory, c.directory);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
    EXPECT_EQ(parsed.options.list, c.list);
    EXPECT_EQ(parsed.options.operands, c.operands);
  }
}

TEST(ParseOptions, RefusesWhatCannotBeMeant) {
  struct Bad {
    Args args;
    std::string says;
  };
  const Bad cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-"}, "unknown option -"},
      {{"x", "-q"}, "unknown option -q"},
      {{"--list=new.bad", "--preview"}, "unknown option --list=new.bad"},
      // Even beside --help an unknown option is an error.
      {{"--help", "--bogus"}, "unknown option --bogus"},
      {{"-C"}, "-C needs a directory"},
      {{"--list"}, "--list needs a file"},
      {{"-C", "a", "-C", "b"}, "-C given twice"},
      {{"--list", "a", "--list", "b", "--preview"}, "--list given twice"},
      {{"--list", "new.bad"}, "--list goes with --preview only"},
      {{"--list", "new.bad", "--check"}, "--list goes with --preview only"},
      {{"--html"}, "--html needs a file"},
      {{"--html", "a", "--html", "b", "--preview"}, "--html given twice"},
      {{"--html", "page.html", "--archive", "a.zip"}, "--html goes with --preview only"},
      {{"--check", "--archive", "a.zip"}, "--check and --archive cannot be used together"},
      {{"--check", "--preview"}, "--check and --preview cannot be used together"},
      {{"--quiet", "--check"}, "--quiet does not go with --check"},
      {{"--quiet", "--preview"}, "--quiet does not go with --preview"},
      {{"--archive"}, "--archive needs at least one archive"},
      {{"--archive", "--"}, "--archive needs at least one archive"},
      {{"--exit-zero"}, "--exit-zero goes with --archive only"},
      {{"--exit-zero", "--check"}, "--exit-zero goes with --archive only"},
      {{"--exit-zero", "--preview", "a.zip"}, "--exit-zero goes with --archive only"},
      {{"-j", "2"}, "-j goes with --archive or --preview only"},
      {{"-j", "2", "--check"}, "-j goes with --archive or --preview only"},
      {{"-j"}, "-j needs a number of threads"},
      {{"-j", "0", "--preview"}, "-j needs a number of threads from 1 to 64, not 0"},
      {{"-j", "65", "--preview"}, "-j needs a number of threads from 1 to 64, not 65"},
      {{"-j", "99999999999999999999", "--archive", "a"},
       "-j needs a number of threads from 1 to 64, not 99999999999999999999"},
      {{"-j", "-3", "--preview"}, "-j needs a number of threads from 1 to 64, not -3"},
      {{"-j", "", "--preview"}, "-j needs a number of threads from 1 to 64, not "},
      {{"-j", "4x", "--preview"}, "-j needs a number of threads from 1 to 64, not 4x"},
      // Bytes that could steer a terminal are shown, not sent.
      {{"--\x1B]0;owned\x07"}, "unknown option --\\x1B]0;owned\\x07"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.says);
    ParsedOptions parsed = parse_options(c.args);
    EXPECT_EQ(parsed.usage_error, "quorvine: " + c.says + " (quorvine --help lists the options)");
    EXPECT_EQ(parsed.usage_error.find('\n'), std::string::npos);
  }
}

TEST(ParseOptions, ExitZeroGoesWithTheArchiveMode) {
  const ParsedOptions parsed =
      parse_options({"-C", "w", "--quiet", "--exit-zero", "--archive", "a.zip"});
  ASSERT_EQ(parsed.usage_error, "");
  EXPECT_EQ(parsed.options.command, Command::kArchive);
  EXPECT_TRUE(parsed.options.exit_zero);
  EXPECT_EQ(parsed.options.operands, Args{"a.zip"});
  // After --archive it is an archive's name like any other.
  EXPECT_FALSE(parse_options({"--archive", "--exit-zero"}).options.exit_zero);
}

TEST(ParseOptions, JobsGoWithTheWalks) {
  struct Case {
    Args args;
    unsigned threads;
  };
  const Case cases[] = {
      {{"--preview", "-j", "3"}, 0},  // an operand there
      {{"-j", "1", "--preview"}, 1},
      {{"-j", "8", "--archive", "a.zip"}, 8},
      {{"-j", "064", "--preview"}, 64},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_options(c.args);
    ASSERT_EQ(parsed.usage_error, "") << c.args[1];
    EXPECT_EQ(parsed.options.threads, c.threads) << c.args[1];
  }
}

TEST(ParseOptions, HtmlNamesThePageOfThePreview) {
  const ParsedOptions parsed =
      parse_options({"--list", "new.bad", "--html", "page.html", "--preview", "area"});
  ASSERT_EQ(parsed.usage_error, "");
  EXPECT_EQ(parsed.options.command, Command::kPreview);
  EXPECT_EQ(parsed.options.html, "page.html");
  EXPECT_EQ(parsed.options.operands, Args{"area"});
}

TEST(ParseOptions, KeepLayoutGoesWithTheRunTheArchiveModeAndThePreview) {
  const struct {
    Args args;
    Command command;
  } cases[] = {
      {{"--keep-layout"}, Command::kRun},
      {{"--keep-layout", "--quiet", "--archive", "a.zip"}, Command::kArchive},
      {{"--keep-layout", "--preview", "a.diz"}, Command::kPreview},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = parse_options(c.args);
    ASSERT_EQ(parsed.usage_error, "") << c.args[0];
    EXPECT_EQ(parsed.options.command, c.command);
    EXPECT_TRUE(parsed.options.keep_layout);
  }
  EXPECT_EQ(parse_options({"--keep-layout", "--check"}).usage_error,
            "quorvine: --keep-layout does not go with --check (quorvine --help lists the options)");
  // After --archive it is an archive's name like any other.
  EXPECT_FALSE(parse_options({"--archive", "--keep-layout"}).options.keep_layout);
}

TEST(HelpText, HasALineForEveryOption) {
  std::string help = help_text();
  for (const char* option :
       {"\n  -C DIR ", "\n  --quiet ", "\n  --keep-layout ", "\n  --archive ARCHIVE ",
        "\n  --exit-zero ", "\n  --check ", "\n  --preview [PATH] ", "\n  --list FILE ",
        "\n  --html FILE ", "\n  -j N ", "\n  -h, --help, /? ", "\n  --version ", "\n  -- "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace quorvine::run
