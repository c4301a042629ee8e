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
    run.environment = {"PATH=/usr/bin:/bin", "LANG=C", "QUORVINE=" + test::quorvine_binary(),
                       "QUORVINE_WORKDIR=" + tree.work(), "ENVY_TMP=" + tree.root.path_of("bbs/tmp")};
    return test::run_binary("/bin/sh", tree.root.path_of("bbs/node1"), run);
  }

  std::string cleaned() const {
    return test::run_tool({"unzip", "-p", tree.incoming("TOOL10.ZIP"), "FILE_ID.DIZ"}).output;
  }

  HookTree tree;
};

TEST_F(ContribWrapper, EachBoardsCallCleansTheUpload) {
  const std::string dir = tree.root.path_of("incoming");
  const std::string archive = tree.incoming("TOOL10.ZIP");
  struct Case {
    const char* wrapper;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"quorvine-sbbs", {archive}},               // %f
      {"quorvine-mystic", {archive}},             // %3
      {"quorvine-wwiv", {dir + "/", "TOOL10.ZIP"}},  // %2 %3
      {"quorvine-envy", {"1", archive}},          // node, absolute path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrapper);
    test::ZipSpec spec;
    spec.entries = {{"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", kDiz}};
    std::filesystem::remove(archive);
    test::write_zip_infozip(archive, spec);
    const BinaryRun run = wrapper(c.wrapper, c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(cleaned(), tree.root.read("upload/file_id.diz"));
    EXPECT_EQ(cleaned().find(test::kAdLine), std::string::npos);
    EXPECT_EQ(test::run_tool({"unzip", "-tq", archive}).status, 0);
  }
  EXPECT_EQ(tree.root.read("bbs/tmp/1/file.desc"), cleaned());
}

TEST_F(ContribWrapper, EnvyGetsTheEntryThatWasCleaned) {
  test::ZipSpec spec;
  spec.entries = {{"a/b/FILE_ID.DIZ", "deeper\r\n"},
                  {"new[1]*/File_Id.Diz", kDiz},
                  {"c/FILE_ID.DIZ", "later\r\n"}};
  test::write_zip_python(tree.incoming("TOOL10.ZIP"), spec);
  const BinaryRun run = wrapper("quorvine-envy", {"3", tree.incoming("TOOL10.ZIP")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  const std::optional<std::string> desc = tree.root.read("bbs/tmp/3/file.desc");
  EXPECT_EQ(desc, tree.root.read("upload/file_id.diz"));
  EXPECT_NE(desc.value_or("").find("Super Tool"), std::string::npos);
}

TEST_F(ContribWrapper, AFailedCleaningNeverRejectsTheUpload) {
  std::filesystem::remove(tree.root.path_of("lists/quorvine.bad"));
  const std::string before = *tree.root.read("incoming/TOOL10.ZIP");
  const std::string archive = tree.incoming("TOOL10.ZIP");
  for (const char* name : {"quorvine-sbbs", "quorvine-mystic", "quorvine-envy"}) {
    SCOPED_TRACE(name);
    const BinaryRun run = std::string(name) == "quorvine-envy" ? wrapper(name, {"2", archive})
                                                               : wrapper(name, {archive});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("File not found in line 0"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("cleaning failed (status 255)"), std::string::npos) << run.errors;
    EXPECT_EQ(tree.root.read("incoming/TOOL10.ZIP"), before);
  }
  EXPECT_FALSE(tree.root.exists("bbs/tmp/2/file.desc"));
  // An upload that is no ZIP archive passes too, with the reason logged.
  tree.root.write("incoming/NOTES.TXT", "plain text\r\n");
  const BinaryRun text = wrapper("quorvine-wwiv", {tree.root.path_of("incoming"), "NOTES.TXT"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.errors.find("left as it is: not a readable ZIP archive"), std::string::npos);
}

}  // namespace
}  // namespace quorvine
