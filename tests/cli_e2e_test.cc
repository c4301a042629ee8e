// The command line of the built binary: what it answers, and that asking
// never touches the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/scratch_dir.h"
#include "support/tree_snapshot.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::ScratchDir;

// A BBS tree with a configuration, a list, a description in the upload
// directory and one in the target directory: a real run would change all of
// them.
class ConfiguredTree {
 public:
  ConfiguredTree() {
    root.write("work/quorvine.cfg", "../upload\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    root.write("lists/quorvine.bad", "Uploaded to The Rusty Anchor BBS\r\n");
    root.write("upload/FILE_ID.DIZ", "Widget v2.1\r\nUploaded to The Rusty Anchor BBS\r\n");
    root.write("files/FILE_ID.DIZ", "the old one\r\n");
    root.write("logs/q.log", "");
  }
  BinaryRun run(std::vector<std::string> args, const std::string& cwd = "work") const {
    test::RunOptions options;
    options.args = std::move(args);
    return test::run_binary(test::quorvine_binary(), root.path_of(cwd), options);
  }
  ScratchDir root;
};

TEST(CliE2e, AskingForHelpOrTheVersionTouchesNothing) {
  ConfiguredTree tree;
  auto before = test::tree_snapshot(tree.root.path());
  for (const char* ask : {"--help", "-h", "/?"}) {
    BinaryRun run = tree.run({ask});
    EXPECT_EQ(run.status, 0) << ask;
    EXPECT_EQ(run.output.rfind("Usage: quorvine", 0), 0u) << ask;
    EXPECT_EQ(run.errors, "");
  }
  BinaryRun version = tree.run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("quorvine 5.00 (", 0), 0u) << version.output;
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);
}

TEST(CliE2e, UsageErrorsTouchNothing) {
  ConfiguredTree tree;
  auto before = test::tree_snapshot(tree.root.path());
  const std::vector<std::string> bad[] = {
      {"--bogus"}, {"UPLOAD.ZIP", "-x"},         {"--list", "new.bad"}, {"--check", "--preview"},
      {"-C"},      {"--exit-zero", "UPLOAD.ZIP"}};
  for (const std::vector<std::string>& args : bad) {
    BinaryRun run = tree.run(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("quorvine: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line";
  }
  BinaryRun missing = tree.run({"-C", "nowhere", "--quiet"}, "");
  EXPECT_EQ(missing.status, 2);
  // The host's own words for a missing directory (POSIX's, Windows').
  EXPECT_TRUE(missing.errors == "quorvine: -C nowhere: No such file or directory\n" ||
              missing.errors == "quorvine: -C nowhere: File not found\n")
      << missing.errors;
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);
}

TEST(CliE2e, CheckReadsTheTreeAndLeavesItAsItWas) {
  ConfiguredTree tree;
  auto before = test::tree_snapshot(tree.root.path());
  BinaryRun run = tree.run({"-C", "work", "UPLOAD.ZIP", "--check"}, "");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ok      the list has 1 line and 1 field"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);

  // LF-only line ends are line ends; spaces after the last one stop a run.
  tree.root.write("lists/quorvine.bad", "Uploaded to\nThe Rusty Anchor BBS\n  ");
  before = test::tree_snapshot(tree.root.path());
  run = tree.run({"--check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("problem a run stops while counting the list: Input past end of file"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);
}

// The layout the packages install: the work directory holds the list and
// the log's directory, the run's in and out directories below it, every
// entry an absolute path (on Windows with its drive letter, as in
// C:\QUORVINE\quorvine.cfg).
TEST(CliE2e, CheckFindsNoProblemInTheInstalledLayout) {
  ScratchDir root;
  for (const char* dir : {"QUORVINE/IN", "QUORVINE/OUT", "QUORVINE/LOGS"}) root.make_dir(dir);
  const std::string work = root.native_path_of("QUORVINE");
  const std::string in = root.native_path_of("QUORVINE/IN");
  const std::string out = root.native_path_of("QUORVINE/OUT");
  const std::string log = root.native_path_of("QUORVINE/LOGS/QUORVINE.LOG");
  root.write("QUORVINE/quorvine.cfg",
             in + "\r\n" + out + "\r\n" + work + "\r\n" + log + "\r\nspare\r\n");
  root.write("QUORVINE/quorvine.bad", "Uploaded to The Rusty Anchor BBS\r\n");
  test::RunOptions options;
  options.args = {"-C", work, "--check"};
  BinaryRun run = test::run_binary(test::quorvine_binary(), root.path(), options);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("problem"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ok      list_dir \"" + work + "\""), std::string::npos) << run.output;
}

TEST(CliE2e, QuietRunFromElsewhereWritesNothingAndCleans) {
  ConfiguredTree tree;
  // The board passes the upload's name, which is ignored.
  BinaryRun run = tree.run({"-C", "work", "--quiet", "UPLOAD.ZIP"}, "");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(tree.root.read("files/file_id.diz"), "Widget v2.1 \r\n");
  EXPECT_EQ(tree.root.names("work"), std::vector<std::string>{"quorvine.cfg"});
}

}  // namespace
}  // namespace quorvine
