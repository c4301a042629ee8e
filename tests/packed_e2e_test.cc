// The preview and the archive mode of the built binary on archives that are
// read but never rewritten: the real RAR uploads of the corpus when it is
// there, and 7z archives p7zip makes at test time. Every one is left byte
// for byte as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::HookTree;

test::BinaryRun preview(const HookTree& tree, const std::vector<std::string>& names) {
  test::RunOptions run;
  run.args = {"-C", tree.work(), "--preview"};
  run.args.insert(run.args.end(), names.begin(), names.end());
  return test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), run);
}

// The RAR's own description, and the one of the ZIP archive it stores when
// it has none; `ad` a line of it taken for an ad.
TEST(PackedArchives, ReadTheRealRarUploads) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / "../shared/corpus/rar";
  struct Case {
    const char* file;
    const char* entry;
    const char* ad;
  };
  const Case cases[] = {
      {"drFTPd.FullPack.V1.0.LiNUX.WiN32-MrCode.rar",
       "drFTPd.FullPack.V1.0.LiNUX.WiN32-MrCode/file_id.diz", "MrCode 2009"},
      {"GLFTPD.SITE.MIRROR.V1.5D.LINUX-PERPLEX.rar",
       "GLFTPD.SITE.MIRROR.V1.5D.LINUX-PERPLEX/ppx-glsa.zip/file_id.diz",
       "GLFTPD SITE MIRROR v1.5D [01/01]"},
      {"GLFTPD.SITE.PRE.V1.0.LINUX-PERPLEX.rar",
       "GLFTPD.SITE.PRE.V1.0.LINUX-PERPLEX/ppx-sp1a.zip/file_id.diz",
       "glFtpD SITE PRE v1.0 [01/01]"},
  };
  int seen = 0;
  for (const Case& c : cases) {
    if (!std::filesystem::exists(corpus / c.file)) continue;
    SCOPED_TRACE(c.file);
    HookTree tree;
    std::filesystem::copy_file(corpus / c.file, tree.incoming(c.file));
    const std::string bytes = tree.root.read("incoming/" + std::string(c.file)).value();
    tree.root.write("lists/quorvine.bad", std::string(c.ad) + "\r\n");
    const test::BinaryRun shown = preview(tree, {c.file});
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_NE(shown.output.find(std::string(c.file) + ": " + c.entry + "\": 1 occurrence cut"),
              std::string::npos)
        << shown.output;
    const test::BinaryRun run = tree.hook({c.file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(c.file) +
                              ": left as it is: a RAR 4 archive, which QUORVINE does not rewrite: "
                              "its FILE_ID.DIZ holds 1 occurrence the list would cut\n");
    EXPECT_EQ(tree.root.read("incoming/" + std::string(c.file)).value(), bytes);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "SKIPPED: no RAR archive in the corpus";
}

bool p7zip_present() {
  return test::run_tool({"sh", "-c", "command -v 7z && command -v zip"}).status == 0;
}

class Packed7z : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!p7zip_present()) GTEST_SKIP() << "SKIPPED: p7zip (7z) or zip missing";
    tree.root.make_dir("src/docs");
    tree.root.write("src/FILE_ID.DIZ", std::string("Super Tool v1.0\r\n") + test::kAdLine + "\r\n" +
                                           test::kAdLine + "\r\n");
    tree.root.write("src/docs/FILE_ID.DIZ", std::string("Tool docs\r\n") + test::kAdLine + "\r\n");
    tree.root.write("src/README.TXT", "Read me first.\r\n");
  }

  // 7z a NAME.7z with `files` (paths below src/).
  void make_7z(const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"7z", "a", "-bd", "-y", tree.incoming(name)};
    argv.insert(argv.end(), files.begin(), files.end());
    const test::BinaryRun made = test::run_tool(argv, tree.root.path_of("src"));
    ASSERT_EQ(made.status, 0) << made.output << made.errors;
  }
  void make_zip(const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"zip", "-q", "-X", name};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_EQ(test::run_tool(argv, tree.root.path_of("src")).status, 0);
  }

  HookTree tree;
};

TEST_F(Packed7z, ShowsTheDescriptionAndLeavesTheArchiveAsItIs) {
  make_zip("inner.zip", {"docs/FILE_ID.DIZ", "README.TXT"});
  make_7z("own.7z", {"README.TXT", "inner.zip", "FILE_ID.DIZ"});
  make_7z("nested.7z", {"README.TXT", "inner.zip"});
  make_7z("none.7z", {"README.TXT"});
  struct Case {
    const char* name;
    const char* preview;  // what the preview's line says
    const char* reason;   // the archive mode's
  };
  const Case cases[] = {
      {"own.7z", "own.7z: FILE_ID.DIZ\": 2 occurrences cut; --archive leaves it as it is",
       "a 7z archive, which QUORVINE does not rewrite: its FILE_ID.DIZ holds 2 occurrences the "
       "list would cut"},
      {"nested.7z", "nested.7z: inner.zip/docs/FILE_ID.DIZ\": 1 occurrence cut",
       "a 7z archive, which QUORVINE does not rewrite: its FILE_ID.DIZ holds 1 occurrence the "
       "list would cut"},
      {"none.7z", "none.7z\": a 7z archive left as it is: no FILE_ID.DIZ", "no FILE_ID.DIZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = tree.root.read("incoming/" + std::string(c.name)).value();
    const test::BinaryRun shown = preview(tree, {c.name, "README.TXT"});
    EXPECT_NE(shown.output.find(c.preview), std::string::npos) << shown.output;
    const test::BinaryRun run = tree.hook({c.name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(c.name) + ": left as it is: " + c.reason + "\n");
    EXPECT_EQ(tree.root.read("incoming/" + std::string(c.name)).value(), bytes);
  }
}

// A 7z archive that does not hold together is named damaged; a ZIP archive
// stored in it that is too large to be read is no description.
TEST_F(Packed7z, NamesADamagedArchive) {
  make_7z("whole.7z", {"README.TXT", "FILE_ID.DIZ"});
  const std::string whole = tree.root.read("incoming/whole.7z").value();
  tree.root.write("incoming/cut.7z", whole.substr(0, whole.size() - 20));
  const test::BinaryRun run = tree.hook({"cut.7z"});
  EXPECT_EQ(run.errors, "cut.7z: left as it is: a damaged 7z archive\n");
  EXPECT_EQ(tree.root.read("incoming/cut.7z").value(), whole.substr(0, whole.size() - 20));
}

}  // namespace
}  // namespace quorvine
