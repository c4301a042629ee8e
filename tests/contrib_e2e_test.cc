// The wrappers in contrib/, each run the way its BBS runs it: the arguments
// the board passes, started from the board's own directory, no terminal.
#include <gtest/gtest.h>

#include <filesystem>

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
  BinaryRun wrapper(const std::string& name, const std::vector<std::string>& args) const {
    test::RunOptions run;
    run.args = {std::string(QUORVINE_SOURCE_DIR) + "/contrib/" + name};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.environment = {
        "PATH=/usr/bin:/bin", "LANG=C", "QUORVINE=" + test::quorvine_launcher(tree.root.path()),
        "QUORVINE_WORKDIR=" + tree.work(), "ENVY_TMP=" + tree.root.path_of("bbs/tmp")};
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
      {"", {"-C", tree.work(), "--quiet", "--exit-zero", "--archive", archive}},  // %f, %3
      {"quorvine-wwiv", {dir + "/", "TOOL10.ZIP"}},                               // %2 %3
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

}  // namespace
}  // namespace quorvine
