// --preview of the built binary: the same new text as a run, byte for byte;
// one description with another list, nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"
#include "support/tree_snapshot.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::ScratchDir;

const std::string kCorpus = std::string(QUORVINE_SOURCE_DIR) + "/../shared/corpus";

BinaryRun quorvine(const std::string& cwd, std::vector<std::string> args,
                   const std::string& binary = test::quorvine_binary(),
                   std::function<void()> child_setup = {}) {
  test::RunOptions options;
  options.args = std::move(args);
  options.child_setup = std::move(child_setup);
  return test::run_binary(binary, cwd, options);
}

// The new text of a single-description preview: the announced number of
// bytes after "-- new text, N bytes:".
std::optional<std::string> new_text_of(const std::string& output) {
  const std::string head = "-- new text, ";
  std::size_t at = output.find(head);
  if (at == std::string::npos) return std::nullopt;
  std::size_t size = std::stoul(output.substr(at + head.size()));
  std::size_t start = output.find(":\n", at) + 2;
  return output.substr(start, size);
}

TEST(PreviewE2e, NewTextIsWhatARunWritesOverTheCorpus) {
  namespace fs = std::filesystem;
  if (!fs::exists(kCorpus + "/diz") || !fs::exists(kCorpus + "/ad-lines.txt")) {
    GTEST_SKIP() << "SKIPPED: no corpus at " << kCorpus;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kCorpus + "/diz")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ScratchDir tree;
    tree.write("work/quorvine.cfg", "../upload\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    fs::create_directories(tree.path_of("lists"));
    fs::copy_file(kCorpus + "/ad-lines.txt", tree.path_of("lists/quorvine.bad"));
    fs::create_directories(tree.path_of("upload"));
    fs::copy_file(file, tree.path_of("upload/FILE_ID.DIZ"));
    tree.make_dir("files");
    tree.make_dir("logs");

    BinaryRun preview = quorvine(tree.path_of("work"), {"--preview"});
    ASSERT_EQ(preview.status, 0) << preview.errors;
    BinaryRun run = quorvine(tree.path_of("work"), {});
    std::optional<std::string> shown = new_text_of(preview.output);
    if (run.status != 0) {
      // Only a description the run refuses is one the preview skips.
      EXPECT_FALSE(shown) << preview.output;
      continue;
    }
    ASSERT_TRUE(shown) << preview.output;
    EXPECT_EQ(*shown, tree.read("upload/FILE_ID.DIZ"));
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The corpus's file area of real uploads: each archive shown with the entry
// the archive mode picks, and the summary counts them.
TEST(PreviewE2e, ReportsTheArchivesOfTheCorpus) {
  namespace fs = std::filesystem;
  const std::string area = kCorpus + "/zip";
  std::ifstream manifest(area + "/MANIFEST.tsv", std::ios::binary);
  if (!manifest || !fs::exists(kCorpus + "/ad-lines.txt")) {
    GTEST_SKIP() << "SKIPPED: no corpus at " << kCorpus;
  }
  BinaryRun run = quorvine(kCorpus, {"--list", "ad-lines.txt", "--preview", "zip"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  std::string row;
  std::getline(manifest, row);  // the heading
  std::size_t archives = 0;
  while (std::getline(manifest, row)) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    ASSERT_GE(fields.size(), 6u) << row;
    const std::string shown = "\"" + host::join_path("zip", fields[0]) + ": " + fields[5] + "\"";
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    ++archives;
  }
  ASSERT_GT(archives, 0u);
  const std::string found = "-- " + std::to_string(archives) + " archives with a description: ";
  EXPECT_NE(run.output.find(found), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("-- 0 loose descriptions\n-- 0 archives left as they are\n"),
            std::string::npos)
      << run.output;
}

// A small upload area: a search directory with a description, another
// directory with one, and the rest of a configuration.
class Area {
 public:
  Area() {
    root.write("work/quorvine.cfg", "../area/a\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    root.write("lists/quorvine.bad", "Visit The Rusty Anchor\r\nNever Found\r\n");
    root.write("area/a/file_id.diz", "Widget\r\nVisit The Rusty Anchor\r\n");
    root.write("area/b/file_id.diz", "Gadget \r\n");
    root.make_dir("files");
    root.make_dir("logs");
  }
  ScratchDir root;
};

TEST(PreviewE2e, OneDescriptionFromTheSearchDirectoryWithAnotherList) {
  Area area;
  area.root.write("new.bad", "Widget\r\n");
  auto before = test::tree_snapshot(area.root.path());
  BinaryRun run = quorvine(area.root.path(), {"-C", "work", "--list", "new.bad", "--preview"});
  EXPECT_EQ(run.status, 0) << run.errors;
  // The search directory's description, joined as the host joins names.
  EXPECT_EQ(run.output, "cut        \"" + host::join_path("../area/a", "file_id.diz") +
                            "\": 1 occurrence cut\n"
                            "-- old text, 32 bytes:\n"
                            "Widget\r\nVisit The Rusty Anchor\r\n"
                            "-- new text, 26 bytes:\n"
                            " Visit The Rusty Anchor \r\n"
                            "-- pass 1: list line 1 cut 1 time: \"Widget\"\n");
  EXPECT_EQ(test::tree_snapshot(area.root.path()), before);
}

// A FILE_ID.ANS named on --preview is cut by rows of its screen, never
// re-wrapped; a DESC.SDI keeps its layout; --keep-layout keeps a
// FILE_ID.DIZ's; a FILE_ID.ANS that moves the cursor is left as it is.
TEST(PreviewE2e, EachKindOfDescriptionByItsOwnRule) {
  ScratchDir dir;
  dir.write("list.bad", "Uploaded to The Night BBS\r\n");
  dir.write("FILE_ID.ANS",
            "\x1b[1;33mSUPER TOOL\r\n\x1b[0;36mUploaded to The Night BBS\x1b[44m\r\nv1.0\r\n");
  dir.write("desc.sdi", "Super Tool v1.0    Uploaded to The Night BBS\x1a");
  dir.write("file_id.diz", "+----+\r\n|Tool|\r\nUploaded to The Night BBS\r\n+----+\r\n");
  dir.make_dir("moves");
  dir.write("moves/FILE_ID.ANS", "Uploaded to The Night BBS\x1b[1A\r\n");
  // The walk names what it finds with the platform's separator.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--list", "list.bad", "--preview", "FILE_ID.ANS"},
       "-- new text, 35 bytes:\n\x1b[1;33mSUPER TOOL\r\n\x1b[0;36;44mv1.0\r\n"},
      {{"--list", "list.bad", "--preview", "desc.sdi"},
       "-- new text, 20 bytes:\nSuper Tool v1.0    \x1a"},
      {{"--keep-layout", "--list", "list.bad", "--preview", "file_id.diz"},
       "-- new text, 24 bytes:\n+----+\r\n|Tool|\r\n+----+\r\n"},
      {{"--list", "list.bad", "--preview", "moves/FILE_ID.ANS"},
       "skipped    \"moves/FILE_ID.ANS\": left as it is: its ANSI layout moves the cursor\n"},
      // Found in a walk, each kind is previewed by its rule too.
      {{"--list", "list.bad", "--preview", "."},
       "cut        \"." + sep +
           "FILE_ID.ANS\": 1 occurrence cut\n"
           "cut        \"." +
           sep +
           "desc.sdi\": 1 occurrence cut\n"
           "cut        \"." +
           sep +
           "file_id.diz\": 1 occurrence cut\n"
           "skipped    \"." +
           sep + "moves" + sep +
           "FILE_ID.ANS\": left as it is: its ANSI layout moves the cursor\n"},
  };
  for (const Case& c : cases) {
    BinaryRun run = quorvine(dir.path(), c.args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find(c.want), std::string::npos) << run.output;
  }
}

// On Windows no shell expands `*` and `?`: the program does, for the paths
// of --preview (and --archive), without regard to case, regular files only,
// in byte order; never in --list or -C. Elsewhere the shell has done it, and
// a name holding `*` is a name.
TEST(PreviewE2e, WildcardsAreExpandedWhereNoShellExpandsThem) {
  ScratchDir root;
  root.write("list.bad", "Visit The Rusty Anchor\r\n");
  root.write("area/two.diz", "Gadget\r\nVisit The Rusty Anchor\r\n");
  root.write("area/One.DIZ", "Widget\r\nVisit The Rusty Anchor\r\n");
  root.write("area/three.txt", "Visit The Rusty Anchor\r\n");
  root.make_dir("area/four.diz");
  const BinaryRun run = quorvine(root.path(), {"--list", "list.bad", "--preview", "area/*.DI?"});
  if (host::program_expands_wildcards()) {
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::size_t one = run.output.find("cut        \"area/One.DIZ\": 1 occurrence cut\n");
    const std::size_t two = run.output.find("cut        \"area/two.diz\": 1 occurrence cut\n");
    EXPECT_NE(one, std::string::npos) << run.output;
    EXPECT_NE(two, std::string::npos) << run.output;
    EXPECT_LT(one, two);
    EXPECT_NE(run.output.find("-- 2 descriptions read: 2 cut"), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("\"area/*.DI?\": cannot be read"), std::string::npos) << run.output;
  }
  const BinaryRun list = quorvine(root.path(), {"--list", "lis?.bad", "--preview", "area/two.diz"});
  EXPECT_NE(list.status, 0) << list.output;
}

// A file area of hundreds of descriptions shows its progress only on a
// terminal: with standard error redirected, it stays empty.
TEST(PreviewE2e, NoProgressLineWhenStandardErrorIsNoTerminal) {
  ScratchDir root;
  root.write("list.bad", "Visit The Rusty Anchor\r\n");
  for (int i = 0; i < 400; ++i) {
    const std::string dir = "area/" + std::to_string(i);
    root.make_dir(dir);
    root.write(dir + "/FILE_ID.DIZ", "Widget\r\nVisit The Rusty Anchor\r\n");
  }
  BinaryRun run = quorvine(root.path(), {"--list", "list.bad", "--preview", "area"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("-- 400 descriptions read: 400 cut"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace quorvine

namespace quorvine {
namespace {

// An area of one cut description, an archive's name that is markup, and the
// configuration and list one -C away.
class PageArea {
 public:
  PageArea() {
    tree.write("work/quorvine.cfg", "../upload\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    tree.write("lists/quorvine.bad", "Call The Rusty Anchor\r\nNever Found\r\n");
    tree.write("area/a/FILE_ID.DIZ", "Widget</pre><b>\r\nCall The Rusty Anchor\r\n");
    tree.write("area/b/FILE_ID.DIZ", "Gadget\r\n");
    tree.make_dir("out");
  }
  test::ScratchDir tree;
};

TEST(PreviewE2e, HtmlWritesThePageBesideTheTextPreview) {
  PageArea area;
  const BinaryRun text = quorvine(area.tree.path(), {"-C", "work", "--preview", "area"});
  const BinaryRun both =
      quorvine(area.tree.path(), {"-C", "work", "--html", "out/page.html", "--preview", "area"});
  ASSERT_EQ(both.status, 0) << both.errors;
  EXPECT_EQ(both.output, text.output);
  EXPECT_EQ(both.errors, "");
  // The page's name is taken from where quorvine started, as the paths are.
  const std::optional<std::string> page = area.tree.read("out/page.html");
  ASSERT_TRUE(page);
  EXPECT_FALSE(area.tree.exists("work/out"));
  EXPECT_NE(page->find("<del>Call The Rusty Anchor</del>"), std::string::npos);
  EXPECT_NE(page->find("Widget&lt;/pre&gt;&lt;b&gt;"), std::string::npos);
  EXPECT_NE(page->find("FILE_ID.DIZ: re-wrapped"), std::string::npos);  // b, as the host writes it
  EXPECT_EQ(page->rfind("</html>\n"), page->size() - 8);
}

TEST(PreviewE2e, APageThatCannotBeWrittenIsAFailureAfterTheText) {
  PageArea area;
  const BinaryRun run = quorvine(
      area.tree.path(), {"-C", "work", "--html", "missing/page.html", "--preview", "area"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("-- 2 descriptions read"), std::string::npos);
  EXPECT_EQ(run.errors.rfind("quorvine: the page \"", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("missing"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace quorvine
