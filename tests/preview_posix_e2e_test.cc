// --preview of the built binary where POSIX is needed: a hostile upload area
// (symlinks, FIFOs, an unreadable file, an unprivileged user) walked without
// hanging or writing; glyphs on a terminal (tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/scratch_dir.h"
#include "support/tmux_session.h"
#include "support/tree_snapshot.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::ScratchDir;

BinaryRun quorvine(const std::string& cwd, std::vector<std::string> args,
                   const std::string& binary = test::quorvine_binary(),
                   std::function<void()> child_setup = {}) {
  test::RunOptions options;
  options.args = std::move(args);
  options.child_setup = std::move(child_setup);
  return test::run_binary(binary, cwd, options);
}

// An upload area with a symlink loop, links out of it (one to an archive), a
// FIFO, and a description and an upload only their owner may read.
class HostileArea {
 public:
  HostileArea() {
    root.write("work/quorvine.cfg", "../area/a\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    root.write("lists/quorvine.bad", "Visit The Rusty Anchor\r\nNever Found\r\n");
    root.write("area/a/FILE_ID.DIZ", "Widget\r\nVisit The Rusty Anchor\r\n");
    root.write("area/b/file_id.diz", "Gadget \r\n");
    root.write("area/locked/FILE_ID.DIZ", "secret\r\n");
    root.write("outside/FILE_ID.DIZ", "Visit The Rusty Anchor\r\n");
    root.write("outside/up.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    root.write("area/locked.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    root.make_symlink("../outside/up.zip", "area/link.zip");
    root.make_symlink("..", "area/b/loop");
    root.make_symlink("../outside", "area/out");
    root.make_fifo("area/c/FILE_ID.DIZ");
    root.make_fifo("area/fifo");
    root.make_dir("files");
    root.make_dir("logs");
    // Unreadable by anyone but root; the walk runs as an unprivileged user.
    ::chmod(root.path_of("area/locked/FILE_ID.DIZ").c_str(), 0);
    ::chmod(root.path_of("area/locked.zip").c_str(), 0);
    ::chmod(root.path().c_str(), 0755);
    // A copy of the binary that the unprivileged user can reach.
    std::filesystem::copy_file(test::quorvine_binary(), root.path_of("quorvine"));
    ::chmod(root.path_of("quorvine").c_str(), 0755);
  }
  ScratchDir root;
};

void become_nobody() {
  if (::geteuid() != 0) return;
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(123);
}

TEST(PreviewE2e, WalksAHostileAreaWithoutHangingOrWriting) {
  HostileArea area;
  auto before = test::tree_snapshot(area.root.path());
  BinaryRun run =
      quorvine(area.root.path_of("work"), {"--preview", "../area", "../area/fifo", "../missing"},
               area.root.path_of("quorvine"), become_nobody);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find("cut        \"../area/a/FILE_ID.DIZ\": 1 occurrence cut\n"
                            "unchanged  \"../area/b/file_id.diz\"\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("skipped    \"../area/locked/FILE_ID.DIZ\": cannot be read: Permission "
                            "denied\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(
      run.output.find("skipped    \"../area/locked.zip\": cannot be read: Permission denied\n"),
      std::string::npos);
  EXPECT_NE(run.output.find("skipped    \"../area/fifo\": not a regular file\n"),
            std::string::npos);
  EXPECT_NE(
      run.output.find("skipped    \"../missing\": cannot be read: No such file or directory\n"),
      std::string::npos);
  EXPECT_EQ(run.output.find("outside"), std::string::npos) << "a link was followed";
  EXPECT_EQ(run.output.find("link.zip"), std::string::npos) << "a link was followed";
  EXPECT_EQ(run.output.find("area/c"), std::string::npos) << "a FIFO was taken for a description";
  EXPECT_NE(run.output.find("-- 6 descriptions read: 1 cut (1 occurrence), 0 re-wrapped only, "
                            "1 unchanged, 4 skipped\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("-- list line 1 cut 1 description: \"Visit The Rusty Anchor\"\n"
                            "-- 1 list line cut nothing (--unused before --preview lists them)\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(test::tree_snapshot(area.root.path()), before);
}

TEST(PreviewE2e, OnATerminalAnEscapeSequenceShowsAsGlyphs) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "no tmux";
  ScratchDir root;
  root.write("lists/quorvine.bad", "Never Found\r\n");
  root.write("FILE_ID.DIZ", "Cool\x1B[2J\x1B]0;owned\x07 tool\r\n");
  test::TmuxOptions options;
  options.cwd = root.path();
  test::TmuxSession session(
      {test::quorvine_binary(), "--list", "lists/quorvine.bad", "--preview", "FILE_ID.DIZ"},
      options);
  ASSERT_EQ(session.wait_for_exit(), 0);
  std::vector<std::string> rows = session.screen();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "re-wrapped \"FILE_ID.DIZ\": nothing cut, only re-wrapped");
  EXPECT_EQ(rows[2], "Cool\u2190[2J\u2190]0;owned\u2022 tool") << rows[2];
}

}  // namespace
}  // namespace quorvine

namespace quorvine {
namespace {

TEST(PreviewE2e, APageReplacesALinkAtItsNameAndNeverWritesThrough) {
  ScratchDir tree;
  tree.write("work/quorvine.cfg", "../upload\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
  tree.write("lists/quorvine.bad", "Call The Rusty Anchor\r\n");
  tree.write("upload/FILE_ID.DIZ", "Widget\r\nCall The Rusty Anchor\r\n");
  tree.write("precious.txt", "keep me\n");
  tree.make_symlink("precious.txt", "page.html");
  const BinaryRun run = quorvine(tree.path(), {"-C", "work", "--html", "page.html", "--preview"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(tree.read("precious.txt"), "keep me\n");
  EXPECT_FALSE(std::filesystem::is_symlink(tree.path_of("page.html")));
  EXPECT_NE(tree.read("page.html")->find("<del>Call The Rusty Anchor</del>"), std::string::npos);
}

}  // namespace
}  // namespace quorvine
