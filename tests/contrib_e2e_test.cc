// The wrappers in contrib/, each run the way its BBS runs it: the arguments
// the board passes, started from the board's own directory, no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host/lock.h"
#include "support/hook_tree.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::HookTree;

const std::string kDiz = "Super Tool v1.0\r\nUploaded to The Night BBS\r\n";

class ContribWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
    tree.root.make_dir("bbs/node1");
    tree.root.make_dir("bbs/tmp");
    test::ZipSpec spec;
    spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", kDiz}};
    test::write_zip_infozip(tree.incoming("TOOL10.ZIP"), spec);
  }

  // Runs contrib/NAME with `args` from the board's directory, the work
  // directory and the binary given as the sysop would set them.
  BinaryRun wrapper(const std::string& name, const std::vector<std::string>& args,
                    const std::string& options = "",
                    const std::vector<std::string>& environment = {}) const {
    test::RunOptions run;
    run.args = {std::string(QUORVINE_SOURCE_DIR) + "/contrib/" + name};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.environment = {
        "PATH=/usr/bin:/bin", "LANG=C", "QUORVINE=" + test::quorvine_launcher(tree.root.path()),
        "QUORVINE_WORKDIR=" + tree.work(), "ENVY_TMP=" + tree.root.path_of("bbs/tmp")};
    if (!options.empty()) run.environment.push_back("QUORVINE_OPTIONS=" + options);
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    return test::run_binary("/bin/sh", tree.root.path_of("bbs/node1"), run);
  }

  std::string cleaned() const {
    return test::run_tool({"unzip", "-p", tree.incoming("TOOL10.ZIP"), "FILE_ID.DIZ"}).output;
  }

  HookTree tree;
};

// Synchronet and Mystic start quorvine itself with the README's command
// line; WWIV and Envy a wrapper. The Synchronet and Mystic wrappers of
// earlier releases still work for set-ups that name them.
TEST_F(ContribWrapper, EachBoardsCallCleansTheUpload) {
  const std::string dir = tree.root.path_of("in coming");
  const std::string archive = dir + "/TOOL10.ZIP";
  tree.root.make_dir("in coming");
  struct Case {
    const char* wrapper;  // empty: the board starts quorvine itself
    std::vector<std::string> args;
  };
  const Case cases[] = {
      // %f, %3: the README's line
      {"", {"-C", tree.work(), "--quiet", "--exit-zero", "--keep-layout", "--archive", archive}},
      {"quorvine-wwiv", {dir + "/", "TOOL10.ZIP"}},                          // %2 %3
      {"quorvine-wwiv", {tree.root.path_of("in"), "coming", "TOOL10.ZIP"}},  // split at the space
      {"quorvine-envy", {"1", archive}},                                     // node, absolute path
      {"quorvine-sbbs", {archive}},    // kept for set-ups that name it
      {"quorvine-mystic", {archive}},  // kept for set-ups that name it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wrapper) + " " + c.args[0]);
    test::ZipSpec spec;
    spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", kDiz}};
    std::filesystem::remove(archive);
    test::write_zip_infozip(archive, spec);
    test::RunOptions direct;
    direct.args = c.args;
    const BinaryRun run = *c.wrapper ? wrapper(c.wrapper, c.args)
                                     : test::run_binary(test::quorvine_binary(),
                                                        tree.root.path_of("bbs/node1"), direct);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    const std::string cleaned = test::run_tool({"unzip", "-p", archive, "FILE_ID.DIZ"}).output;
    EXPECT_EQ(cleaned, tree.root.read("upload/file_id.diz"));
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
    EXPECT_EQ(test::run_tool({"unzip", "-tq", archive}).status, 0);
  }
  EXPECT_EQ(tree.root.read("bbs/tmp/1/file.desc"), tree.root.read("files/file_id.diz"));
}

// QUORVINE_OPTIONS reaches quorvine before --archive, split at its spaces
// and never taken as file name patterns: --keep-layout keeps the box.
TEST_F(ContribWrapper, EachWrapperPassesTheSysopsOptions) {
  const std::string box = "+--------------+\r\n| Super Tool   |\r\n" + std::string(test::kAdLine) +
                          "\r\n+--------------+\r\n";
  const std::string kept = "+--------------+\r\n| Super Tool   |\r\n+--------------+\r\n";
  const std::string archive = tree.incoming("TOOL10.ZIP");
  tree.root.write("bbs/node1/--archive", "a file named like an option");
  for (const char* name : {"quorvine-sbbs", "quorvine-mystic", "quorvine-wwiv", "quorvine-envy"}) {
    SCOPED_TRACE(name);
    test::ZipSpec spec;
    spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", box}};
    std::filesystem::remove(archive);
    test::write_zip_infozip(archive, spec);
    const std::vector<std::string> args =
        std::string(name) == "quorvine-wwiv"
            ? std::vector<std::string>{tree.incoming(""), "TOOL10.ZIP"}
        : std::string(name) == "quorvine-envy" ? std::vector<std::string>{"1", archive}
                                               : std::vector<std::string>{archive};
    const BinaryRun run = wrapper(name, args, "--keep-layout  --quiet -*");
    EXPECT_EQ(run.status, 0);
    // "-*" reached quorvine as it stands: an unknown option, named.
    EXPECT_NE(run.errors.find("unknown option -*"), std::string::npos) << run.errors;
    const BinaryRun kept_run = wrapper(name, args, "--keep-layout");
    EXPECT_EQ(kept_run.status, 0);
    EXPECT_EQ(kept_run.errors, "");
    EXPECT_EQ(test::run_tool({"unzip", "-p", archive, "FILE_ID.DIZ"}).output, kept);
  }
}

// Envy's file.desc is the run's cleaned description, whatever the entry is
// named: an entry "-d/FILE_ID.DIZ" is no option of anything, and the other
// entries never reach the description.
TEST_F(ContribWrapper, EnvyGetsTheEntryThatWasCleaned) {
  test::ZipSpec spec;
  spec.entries = {{"a/b/FILE_ID.DIZ", "deeper\r\n"},
                  {"-d/File_Id.Diz", kDiz},
                  {"new[1]*/FILE_ID.DIZ", "later\r\n"},
                  {"BIG.BIN", std::string(2'000'000, 'b'), test::ZipMethod::kStored}};
  test::write_zip_python(tree.incoming("TOOL10.ZIP"), spec);
  const BinaryRun run = wrapper("quorvine-envy", {"3", tree.incoming("TOOL10.ZIP")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  const std::optional<std::string> desc = tree.root.read("bbs/tmp/3/file.desc");
  EXPECT_EQ(desc, tree.root.read("files/file_id.diz"));
  EXPECT_EQ(desc.value_or("").rfind("Super Tool v1.0 ", 0), 0u) << desc.value_or("<none>");
  const char* read_entry =
      "import sys, zipfile; "
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))";
  EXPECT_EQ(
      test::run_tool({"python3", "-c", read_entry, tree.incoming("TOOL10.ZIP"), "-d/File_Id.Diz"})
          .output,
      desc);
}

// Another node's wrapper that holds Envy's temporary directory costs this
// one at most the run's wait; the upload is then left as it is.
TEST_F(ContribWrapper, EnvyWaitsForAnotherNodeAtMostTheRunsWait) {
  std::error_code ec;
  const host::HeldLock held = host::HeldLock::try_lock_directory(tree.root.path_of("bbs/tmp"), ec);
  ASSERT_TRUE(held.held()) << ec.message();
  const std::string archive = tree.incoming("TOOL10.ZIP");
  const std::string before = *tree.root.read("incoming/TOOL10.ZIP");
  const BinaryRun run = wrapper("quorvine-envy", {"4", archive}, "", {"QUORVINE_LOCK_WAIT=1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "quorvine-envy: " + archive + ": " + tree.root.path_of("bbs/tmp") +
                            " stayed locked by another call for 1 seconds; the upload is not "
                            "cleaned\n");
  EXPECT_EQ(*tree.root.read("incoming/TOOL10.ZIP"), before);
  EXPECT_FALSE(tree.root.exists("bbs/tmp/4/file.desc"));
}

// An upload whose description the list cuts nothing from keeps it as it
// is, and Envy is handed those very bytes: an ANSI art description is not
// re-wrapped. A file.desc that cannot be written is named in the line.
TEST_F(ContribWrapper, EnvyGetsAnUntouchedDescriptionByteForByte) {
  const std::string art =
      "\x1b[0;1;33m\xdc\xdc\xdb\xdb\xdf\x1b[0m  Cool Art Pack   \r\n"
      "\xb0\xb1\xb2  no ads here  \xb2\xb1\xb0\r\n\r\n   indented line\r\n\x1a";
  test::ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", art}};
  std::filesystem::remove(tree.incoming("TOOL10.ZIP"));
  test::write_zip_infozip(tree.incoming("TOOL10.ZIP"), spec);
  const std::string before = *tree.root.read("incoming/TOOL10.ZIP");
  const BinaryRun run = wrapper("quorvine-envy", {"4", tree.incoming("TOOL10.ZIP")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(tree.root.read("bbs/tmp/4/file.desc"), art);
  EXPECT_EQ(tree.root.read("incoming/TOOL10.ZIP"), before);

  // The program's own write of it: a directory standing at the name.
  tree.root.make_dir("bbs/tmp/5/file.desc");
  test::RunOptions direct;
  direct.args = {"-C",
                 tree.work(),
                 "--quiet",
                 "--exit-zero",
                 "--description-to",
                 tree.root.path_of("bbs/tmp/5/file.desc"),
                 "--archive",
                 tree.incoming("TOOL10.ZIP")};
  const BinaryRun failed =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("bbs/node1"), direct);
  EXPECT_EQ(failed.status, 0);
  EXPECT_NE(failed.errors.find(tree.incoming("TOOL10.ZIP") + ": left as it is: "),
            std::string::npos)
      << failed.errors;
  EXPECT_NE(failed.errors.find("at 2F4A:0A40: " + tree.root.path_of("bbs/tmp/5/file.desc")),
            std::string::npos)
      << failed.errors;
  // One description is one archive's: a folder is refused.
  direct.args.back() = tree.root.path_of("incoming");
  EXPECT_EQ(
      test::run_binary(test::quorvine_binary(), tree.root.path_of("bbs/node1"), direct).status, 2);
}

// A failed run never rejects the upload; the log names the archive and the
// cause on one line, and Envy is left no file.desc of an earlier upload.
TEST_F(ContribWrapper, AFailedCleaningNeverRejectsTheUpload) {
  const std::string archive = tree.incoming("TOOL10.ZIP");
  ASSERT_EQ(wrapper("quorvine-envy", {"2", archive}).status, 0);
  ASSERT_TRUE(tree.root.exists("bbs/tmp/2/file.desc"));
  test::ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", kDiz}};
  std::filesystem::remove(archive);
  test::write_zip_infozip(archive, spec);
  std::filesystem::remove(tree.root.path_of("lists/quorvine.bad"));
  const std::string before = *tree.root.read("incoming/TOOL10.ZIP");
  const std::string cause =
      ": left as it is: File not found at 2F4A:0120: " + tree.root.path_of("lists/quorvine.bad") +
      ": No such file or directory\n";
  struct Case {
    const char* wrapper;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"quorvine-wwiv", {tree.root.path_of("incoming"), "TOOL10.ZIP"}},
      {"quorvine-envy", {"2", archive}},
      {"quorvine-sbbs", {archive}},
      {"quorvine-mystic", {archive}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrapper);
    const BinaryRun run = wrapper(c.wrapper, c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(c.wrapper) + ": " + archive + cause);
    EXPECT_EQ(tree.root.read("incoming/TOOL10.ZIP"), before);
  }
  EXPECT_FALSE(tree.root.exists("bbs/tmp/2/file.desc"));
  // An upload that is no ZIP archive passes too, with the reason logged.
  tree.root.write("incoming/NOTES.TXT", "plain text\r\n");
  const BinaryRun text = wrapper("quorvine-wwiv", {tree.root.path_of("incoming"), "NOTES.TXT"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.errors, "quorvine-wwiv: " + tree.incoming("NOTES.TXT") +
                             ": left as it is: not a readable ZIP archive\n");
  // A binary that cannot be started is logged too.
  test::RunOptions missing;
  missing.args = {std::string(QUORVINE_SOURCE_DIR) + "/contrib/quorvine-wwiv",
                  tree.root.path_of("incoming"), "TOOL10.ZIP"};
  missing.environment = {"PATH=/usr/bin:/bin", "QUORVINE=/nonexistent/quorvine"};
  const BinaryRun absent = test::run_binary("/bin/sh", tree.root.path_of("bbs/node1"), missing);
  EXPECT_EQ(absent.status, 0);
  EXPECT_NE(absent.errors.find("quorvine-wwiv: " + archive +
                               ": left as it is: quorvine could not be run (status 127)"),
            std::string::npos)
      << absent.errors;
}

// Each board's line of the README, formed as that board forms it, for upload
// names that a shell or a split at spaces would take apart. A board runs no
// line for a name its own rules refuse; every name it lets through must be
// cleaned and kept, with status 0, and nothing in a name is ever run.
struct BoardLine {
  const char* board;
  const char* line;  // the README's line, CONTRIB for the folder
  std::function<bool(const std::string&)> lets_through;
  std::function<std::vector<std::string>(const std::string&)> argv;  // the line as started
};

// Synchronet's illegal_filename(), with spaces allowed (the "Allowed Filename
// Characters" setting that includes them).
bool synchronet_lets_through(const std::string& name) {
  if (name.empty() || name.find_first_of("\\/|<>:\";,%?*") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (std::string("-. ").find(name.front()) != std::string::npos) return false;
  return name.back() != '.' && name.back() != ' ';
}

// WWIV's okfn().
bool wwiv_lets_through(const std::string& name) {
  if (name.empty() || std::string("- .@").find(name.front()) != std::string::npos) return false;
  for (const unsigned char c : name) {
    if (std::string(" /\\:><|+,;^\"'`").find(static_cast<char>(c)) != std::string::npos || c > 126)
      return false;
  }
  return true;
}

// Synchronet on Linux: a line holding one of < > | ; " goes to /bin/sh -c,
// any other is split at each space and started as it is.
std::vector<std::string> synchronet_argv(const std::string& line) {
  if (line.find_first_of("<>|;\"") != std::string::npos) return {"/bin/sh", "-c", line};
  std::vector<std::string> argv(1);
  for (const char c : line) {
    if (c == ' ')
      argv.emplace_back();
    else
      argv.back() += c;
  }
  return argv;
}

std::string replaced(std::string line, const std::string& code, const std::string& by) {
  for (std::size_t at = line.find(code); at != std::string::npos; at = line.find(code, at)) {
    line.replace(at, code.size(), by);
    at += by.size();
  }
  return line;
}

TEST_F(ContribWrapper, EachBoardsLineCarriesEveryNameTheBoardLetsThrough) {
  const std::string contrib = std::string(QUORVINE_SOURCE_DIR) + "/contrib";
  tree.root.make_dir("area one");
  const std::string area = tree.root.path_of("area one");
  const std::vector<std::string> names = {
      "two  words.zip",   "ed&d101a.zip", "it's.zip",    "q\"uote.zip", "semi;colon.zip",
      "$(touch RAN).zip", "100%!.zip",    "wow!now.zip", "-rf.zip",     "back`touch RAN`.zip"};
  const BoardLine boards[] = {
      {"Synchronet", "CONTRIB/quorvine-sbbs %f", synchronet_lets_through, synchronet_argv},
      {"WWIV", "CONTRIB/quorvine-wwiv '%2' '%3'", wwiv_lets_through,
       [](const std::string& line) -> std::vector<std::string> {
         return {"/bin/bash", "-c", line};
       }},
  };
  for (const BoardLine& board : boards) {
    for (const std::string& name : names) {
      if (!board.lets_through(name)) continue;
      SCOPED_TRACE(std::string(board.board) + ": " + name);
      const std::string archive = area + "/" + name;
      test::ZipSpec spec;
      spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", kDiz}};
      test::write_zip_infozip(archive, spec);
      std::string line = replaced(board.line, "CONTRIB", contrib);
      line = replaced(replaced(line, "%f", archive), "%2", area + "/");
      line = replaced(line, "%3", name);
      const std::vector<std::string> argv = board.argv(line);
      test::RunOptions run;
      run.args.assign(argv.begin() + 1, argv.end());
      run.environment = {"PATH=/usr/bin:/bin", "LANG=C",
                         "QUORVINE=" + test::quorvine_launcher(tree.root.path()),
                         "QUORVINE_WORKDIR=" + tree.work()};
      const BinaryRun started = test::run_binary(argv[0], tree.root.path_of("bbs/node1"), run);
      EXPECT_EQ(started.status, 0);
      EXPECT_EQ(started.errors, "");
      const std::string cleaned = test::run_tool({"unzip", "-p", archive, "FILE_ID.DIZ"}).output;
      EXPECT_EQ(cleaned.rfind("Super Tool v1.0 ", 0), 0u) << cleaned;
      EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
      EXPECT_EQ(test::run_tool({"unzip", "-tq", archive}).status, 0);
      std::filesystem::remove(archive);
    }
  }
  EXPECT_FALSE(tree.root.exists("bbs/node1/RAN"));
  EXPECT_FALSE(tree.root.exists("area one/RAN"));
}

}  // namespace
}  // namespace quorvine
