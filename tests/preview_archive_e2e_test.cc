// --preview of the built binary over ZIP archives made at test time by
// Info-ZIP zip and Python's zipfile: an archive is recognised as the archive
// mode recognises it, and the preview says what --archive does with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/hook_tree.h"
#include "support/tree_snapshot.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::ZipSpec;

const std::string kAd = std::string(test::kAdLine) + "\r\n";
// What stands in front of a self-extracting archive.
const std::string kStub("MZ\x90\x00 a self-extractor's stub \x1a", 30);

ZipSpec just(const std::string& name, const std::string& bytes) {
  ZipSpec spec;
  spec.entries = {{name, bytes}};
  return spec;
}

class PreviewArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  }

  // quorvine --preview PATHS..., started in the work directory, each path
  // given relative to incoming/ (as ../incoming/PATH).
  BinaryRun preview(const std::vector<std::string>& paths) const {
    test::RunOptions run;
    run.args = {"--preview"};
    for (const std::string& path : paths) run.args.push_back("../incoming/" + path);
    return test::run_binary(test::quorvine_binary(), tree.work(), run);
  }

  // `archive` in incoming/ with the stub in front; with `counted`, its
  // offsets are made to allow for it, as zip -A does.
  void write_self_extractor(const std::string& name, const std::string& archive, bool counted) {
    tree.root.write("incoming/" + name, kStub + *tree.root.read("incoming/" + archive));
    if (counted) {
      BinaryRun adjust = test::run_tool({"zip", "-qA", name}, tree.root.path_of("incoming"));
      ASSERT_EQ(adjust.status, 0) << adjust.errors;
    }
  }

  test::HookTree tree;
};

// ZIP64 offsets past 4 GiB: the archive stands behind a stub of a little over
// 4 GiB, a hole that takes no disk.
TEST_F(PreviewArchives, ADescriptionPast4GiBIsRead) {
  if (!test::keeps_holes(tree.root.path())) GTEST_SKIP() << "SKIPPED: holes are not kept here";
  ZipSpec spec = just("FILE_ID.DIZ", "Tool v1.0\r\n" + kAd);
  spec.hole = (std::uint64_t{1} << 32) + (1 << 20);
  test::write_zip_python(tree.incoming("big.exe"), spec);
  BinaryRun shown = preview({"big.exe"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_NE(shown.output.find("cut        \"../incoming/big.exe: FILE_ID.DIZ\": 1 occurrence cut; "
                              "--archive rewrites the archive\n"),
            std::string::npos)
      << shown.output;
}

TEST_F(PreviewArchives, AStubInFrontIsSeenAsTheArchiveModeSeesIt) {
  test::write_zip_infozip(tree.incoming("tool.zip"), just("FILE_ID.DIZ", "Tool v1.0\r\n" + kAd));
  write_self_extractor("sfx.exe", "tool.zip", true);
  write_self_extractor("raw.exe", "tool.zip", false);
  // Small enough to be read whole as a description.
  ASSERT_LT(tree.root.read("incoming/sfx.exe")->size(), 1000u);
  const std::string raw = *tree.root.read("incoming/raw.exe");
  const auto before = test::tree_snapshot(tree.root.path());

  BinaryRun shown = preview({"sfx.exe", "raw.exe"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_NE(shown.output.find(
                "cut        \"../incoming/sfx.exe: FILE_ID.DIZ\": 1 occurrence cut; --archive "
                "rewrites the archive\n"
                "skipped    \"../incoming/raw.exe\": a ZIP archive left as it is: its offsets do "
                "not allow for "
                "the bytes in front\n"),
            std::string::npos)
      << shown.output;
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before) << "the preview wrote something";

  BinaryRun hook = tree.hook({"sfx.exe", "raw.exe"});
  EXPECT_EQ(hook.status, 0) << hook.errors;
  EXPECT_EQ(hook.errors,
            "raw.exe: left as it is: its offsets do not allow for the bytes in front\n");
  EXPECT_EQ(tree.root.read("incoming/raw.exe"), raw);
  const std::string cleaned =
      test::run_tool({"unzip", "-p", tree.incoming("sfx.exe"), "FILE_ID.DIZ"}).output;
  EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos) << cleaned;
  EXPECT_NE(cleaned.find("Tool v1.0"), std::string::npos) << cleaned;
}

// Each copy of the description in an archive has its line; the archive is
// counted once, as rewritten when any copy is cut.
TEST_F(PreviewArchives, EveryCopyInAnArchiveHasItsLine) {
  ZipSpec spec = just("FILE_ID.DIZ", "Tool v2.0 \r\n");
  spec.entries.push_back({"docs/file_id.diz", "Tool\r\n" + kAd});
  test::write_zip_python(tree.incoming("two.zip"), spec);
  BinaryRun shown = preview({"two.zip"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  for (const char* line : {
           "unchanged  \"../incoming/two.zip: FILE_ID.DIZ\"\n"
           "cut        \"../incoming/two.zip: docs/file_id.diz\": 1 occurrence cut; --archive "
           "rewrites the archive\n",
           "-- 2 descriptions read: 1 cut (1 occurrence), 0 re-wrapped only, 1 unchanged, 0 "
           "skipped\n"
           "-- 1 archive with a description: --archive rewrites 1 (those cut) and leaves 0 byte "
           "for byte as they are\n",
       }) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n---\n" << shown.output;
  }
}

// A killed call's temporary (a whole new archive, say) is no upload: the
// preview of a folder passes it over.
TEST_F(PreviewArchives, AKilledCallsTemporaryIsNoUpload) {
  tree.root.make_dir("incoming/area");
  test::write_zip_infozip(tree.incoming("area/cut.zip"), just("FILE_ID.DIZ", "Tool\r\n" + kAd));
  tree.root.write("incoming/area/.quorvine-4242-1.tmp", *tree.root.read("incoming/area/cut.zip"));
  BinaryRun shown = preview({"area"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_EQ(shown.output.find(".quorvine-4242-1.tmp"), std::string::npos) << shown.output;
  for (const char* line :
       {"-- 1 description read: 1 cut (1 occurrence)", "-- 1 other file passed over"}) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n---\n" << shown.output;
  }
}

TEST_F(PreviewArchives, ADirectoryShowsWhatTheArchiveModeDoesWithEachArchive) {
  tree.root.make_dir("incoming/area/sub");
  test::write_zip_infozip(tree.incoming("area/cut.zip"), just("FILE_ID.DIZ", "Tool\r\n" + kAd));
  test::write_zip_python(tree.incoming("area/sub/wrapped.zip"),
                         just("file_id.diz", "Tool v1.0\r\nA good tool.\r\n"));
  test::write_zip_python(tree.incoming("area/same.ZIP"), just("FILE_ID.DIZ", "Tool v2.0 \r\n"));
  test::write_zip_python(tree.incoming("area/none.zip"), just("README.TXT", kAd));
  write_self_extractor("area/raw.exe", "area/cut.zip", false);
  tree.root.write("incoming/area/loose/File_Id.Diz", "Loose\r\n" + kAd);
  tree.root.write("incoming/area/loose/README", kAd);
  tree.root.write("incoming/area/notes.txt", "PK\x05\x06 is where a ZIP archive ends.\r\n");
  const auto before = test::tree_snapshot(tree.root.path());

  BinaryRun shown = preview({"area"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  for (const char* line : {
           "cut        \"../incoming/area/cut.zip: FILE_ID.DIZ\": 1 occurrence cut; --archive "
           "rewrites the "
           "archive\n",
           "re-wrapped \"../incoming/area/sub/wrapped.zip: file_id.diz\": nothing cut, only "
           "re-wrapped; "
           "--archive leaves the archive byte for byte as it is\n",
           "unchanged  \"../incoming/area/same.ZIP: FILE_ID.DIZ\"\n",
           "skipped    \"../incoming/area/none.zip\": a ZIP archive left as it is: no "
           "FILE_ID.DIZ\n",
           "skipped    \"../incoming/area/raw.exe\": a ZIP archive left as it is: its offsets do "
           "not allow for "
           "the bytes in "
           "front\n",
           "cut        \"../incoming/area/loose/File_Id.Diz\": 1 occurrence cut\n",
           "-- 6 descriptions read: 2 cut (2 occurrences), 1 re-wrapped only, 1 unchanged, 2 "
           "skipped\n"
           "-- 3 archives with a description: --archive rewrites 1 (those cut) and leaves 2 byte "
           "for byte as they are\n"
           "-- 1 loose description\n"
           "-- 2 archives left as they are: 1 no FILE_ID.DIZ, 1 its offsets do not allow for the "
           "bytes in front\n"
           "-- 2 other files passed over: neither an archive nor a description\n",
       }) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n---\n" << shown.output;
  }
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before) << "the preview wrote something";

  // The archive mode does what the preview said: it rewrites the archive
  // cut, and leaves the re-wrapped, the unchanged and the refused ones byte
  // for byte.
  BinaryRun hook = tree.hook(
      {"area/cut.zip", "area/sub/wrapped.zip", "area/same.ZIP", "area/none.zip", "area/raw.exe"});
  EXPECT_EQ(hook.status, 0) << hook.errors;
  EXPECT_EQ(hook.errors,
            "area/none.zip: left as it is: no FILE_ID.DIZ\n"
            "area/raw.exe: left as it is: its offsets do not allow for the bytes in front\n");
  const auto after = test::tree_snapshot(tree.root.path());
  EXPECT_NE(after.at("incoming/area/cut.zip"), before.at("incoming/area/cut.zip"));
  for (const char* name : {"incoming/area/sub/wrapped.zip", "incoming/area/same.ZIP",
                           "incoming/area/none.zip", "incoming/area/raw.exe"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
}

// The archive comment: its old and new text for one archive, a line of its
// own in a folder's summary, the page beside the description; kept as it is
// with --keep-comments.
TEST_F(PreviewArchives, TheCommentIsShownAsTheArchiveModeCutsIt) {
  ZipSpec spec = just("FILE_ID.DIZ", "Tool v1.0\r\n");
  spec.comment = "  Tool v1.0\r\n  " + kAd;
  tree.root.make_dir("incoming/one");
  test::write_zip_python(tree.incoming("one/tool.zip"), spec);
  ZipSpec bare = just("README.TXT", "Read me.\r\n");  // no FILE_ID.DIZ
  bare.comment = kAd;
  test::write_zip_python(tree.incoming("one/bare.zip"), bare);

  const BinaryRun one = preview({"one/tool.zip"});
  EXPECT_EQ(one.status, 0) << one.errors;
  EXPECT_NE(one.output.find("re-wrapped \"../incoming/one/tool.zip: FILE_ID.DIZ\": nothing cut, "
                            "only re-wrapped; --archive rewrites only the archive's comment\n"),
            std::string::npos)
      << one.output;
  EXPECT_NE(one.output.find("-- old comment, 42 bytes:\n  Tool v1.0\r\n  " + kAd +
                            "-- new comment, 13 bytes:\n  Tool v1.0\r\n"
                            "-- pass 1: list line 1 cut 1 time: \"" +
                            test::kAdLine + "\"\n"),
            std::string::npos)
      << one.output;

  test::RunOptions run;
  run.args = {"--html", "page.html", "--preview", "../incoming/one"};
  const BinaryRun many = test::run_binary(test::quorvine_binary(), tree.work(), run);
  EXPECT_EQ(many.status, 0) << many.errors;
  EXPECT_NE(many.output.find("\"../incoming/one/bare.zip\": a ZIP archive left as it is: no "
                             "FILE_ID.DIZ; but --archive cuts its comment\n"),
            std::string::npos)
      << many.output;
  EXPECT_NE(many.output.find("-- 2 archive comments cut\n"), std::string::npos) << many.output;
  const std::string page = tree.root.read("work/page.html").value_or("");
  EXPECT_NE(page.find("new comment"), std::string::npos);

  run.args = {"--keep-comments", "--preview", "../incoming/one"};
  const BinaryRun kept = test::run_binary(test::quorvine_binary(), tree.work(), run);
  EXPECT_EQ(kept.status, 0) << kept.errors;
  EXPECT_EQ(kept.output.find("comment"), std::string::npos) << kept.output;
}

// A FILE_ID.ANS and a DESC.SDI in an archive each have their line, cut by
// their kind's rule, also in an archive without FILE_ID.DIZ.
TEST_F(PreviewArchives, EveryKindOfDescriptionInAnArchiveHasItsLine) {
  ZipSpec spec = just("FILE_ID.DIZ", "Tool v1.0\r\n" + kAd);
  spec.entries.push_back({"FILE_ID.ANS", "\x1b[1A" + kAd});
  spec.entries.push_back({"DESC.SDI", "Tool v1.0    " + std::string(test::kAdLine)});
  tree.root.make_dir("incoming/area");
  test::write_zip_python(tree.incoming("area/all.zip"), spec);
  test::write_zip_python(tree.incoming("area/sdi.zip"), just("desc.sdi", "Tool " + kAd));
  const BinaryRun shown = preview({"area"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  for (
      const std::string line : {
          "cut        \"../incoming/area/all.zip: FILE_ID.DIZ\": 1 occurrence cut; --archive "
          "rewrites the archive\n",
          "skipped    \"../incoming/area/all.zip: FILE_ID.ANS\": left as it is: its ANSI layout "
          "moves the cursor\n",
          "cut        \"../incoming/area/all.zip: DESC.SDI\": 1 occurrence cut; --archive rewrites "
          "the archive\n",
          "cut        \"../incoming/area/sdi.zip: desc.sdi\": 1 occurrence cut; --archive rewrites "
          "the archive\n",
          "-- 2 archives with a description: --archive rewrites 2 (those cut)",
      }) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << shown.output;
  }
  EXPECT_EQ(shown.output.find("no FILE_ID.DIZ"), std::string::npos) << shown.output;
}

}  // namespace
}  // namespace quorvine
