// The built binary on a real terminal: an 80x25 tmux session, read back row
// by row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "host/lock.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"
#include "support/tmux_session.h"

namespace quorvine {
namespace {

using test::ScratchDir;
using test::TmuxSession;

const std::string kBlock = "\u2588";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A BBS tree with one description and a two-line list.
void make_tree(const ScratchDir& root, const std::string& search_dir) {
  for (const char* d : {"work", "upload", "files", "lists", "logs"}) root.make_dir(d);
  root.write("work/quorvine.cfg",
             search_dir + "\r\n..\\files\r\n..\\lists\r\n..\\logs\\q.log\r\nx\r\n");
  root.write("lists/quorvine.bad", "Visit The Rusty Anchor\r\nCall 555-0199\r\n");
  root.write("upload/FILE_ID.DIZ", "Widget Designer\r\nVisit The Rusty Anchor\r\n");
}

TEST(TerminalE2e, RowsOfANormalRun) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  ScratchDir root;
  make_tree(root, "..\\upload");
  test::TmuxOptions options;
  options.cwd = root.path_of("work");
  TmuxSession session({test::quorvine_binary()}, options);
  ASSERT_EQ(session.wait_for_exit(), 0);
  std::vector<std::string> rows = session.screen();
  ASSERT_GE(rows.size(), 13u);
  EXPECT_TRUE(rows[0].starts_with(" Vantorel FILE_ID.DIZ Ad Cut for Marrowin")) << rows[0];
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(rows[r].ends_with(kBlock)) << rows[r];
  EXPECT_EQ(rows[4], repeat(kBlock, 60));
  EXPECT_EQ(rows[5], "Reading QUORVINE.CFG file........");
  EXPECT_EQ(rows[6], "Searching for FILE_ID.DIZ in ..\\upload");
  EXPECT_EQ(rows[7], "Killing any old File_id.diz in ..\\files");
  EXPECT_EQ(rows[9], "Total FILE_ID.DIZ Sig Lines: 2");
  EXPECT_EQ(rows[10], "Reading Contents of FILE_ID.DIZ");
  EXPECT_EQ(rows[11], "--> Writting New FILE_ID.DIZ File Now....");
  EXPECT_TRUE(rows[12].starts_with("QUORVINE finished on ")) << rows[12];
  EXPECT_EQ(root.read("upload/FILE_ID.DIZ"), "Widget Designer \r\n");
}

TEST(TerminalE2e, FailureWaitsForAKey) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  ScratchDir root;
  test::TmuxOptions options;
  options.cwd = root.path();
  TmuxSession session({test::quorvine_binary()}, options);
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  std::vector<std::string> rows = session.screen();
  EXPECT_EQ(rows[5], "Reading QUORVINE.CFG file........");
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7], "File not found in line 0 of module QUORVI5S at address 2F4A:0084");
  EXPECT_EQ(rows[8], "");
  EXPECT_EQ(rows[9], "Hit any key to return to system");
  EXPECT_FALSE(session.wait_for_exit(600).has_value()) << "waits for the key";
  // Keys typed before the wait begins are discarded: type until it ends.
  std::optional<int> status;
  for (int i = 0; i < 50 && !status; ++i) {
    session.send_keys("x");
    status = session.wait_for_exit(200);
  }
  EXPECT_EQ(status, 255);
  EXPECT_EQ(root.names(), std::vector<std::string>{});
}

TEST(TerminalE2e, ControlBytesInValuesShowAsGlyphs) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  ScratchDir root;
  // A search directory that would clear the screen, set the window title
  // and ring the bell if its bytes reached the terminal.
  make_tree(root, "..\\up\x1b[2J\x1b]0;owned\x07");
  test::TmuxOptions options;
  options.cwd = root.path_of("work");
  TmuxSession session({test::quorvine_binary()}, options);
  ASSERT_EQ(session.wait_for_exit(), 0);
  std::vector<std::string> rows = session.screen();
  EXPECT_EQ(rows[6], "Searching for FILE_ID.DIZ in ..\\up\u2190[2J\u2190]0;owned\u2022");
  EXPECT_TRUE(rows[0].starts_with(" Vantorel FILE_ID.DIZ")) << "the screen was not cleared";
  EXPECT_EQ(rows[5], "Reading QUORVINE.CFG file........");
}

// What the pane's shell runs once the program has gone: the terminal modes
// that matter to a shell, then a line that lands on the last row only if the
// whole screen scrolls again.
constexpr char kLookAtTheTerminal[] =
    "printf 'modes:'; for f in $(stty -a); do case $f in "
    "echo|-echo|icanon|-icanon|isig|-isig) printf ' %s' \"$f\";; esac; done; printf '\\nbottom'";

// Asserts what a shell finds after the program ended: echo, line editing and
// signals on, the screen scrolling as a whole (the two lines came out on the
// last rows, moving everything above them up), the cursor after them, and
// the program's row `kept` still on the screen.
void expect_terminal_put_back(const TmuxSession& session, const std::string& kept) {
  std::vector<std::string> rows = session.screen();
  std::string shown;
  for (const std::string& row : rows) shown += row + "|\n";
  ASSERT_EQ(rows.size(), 25u) << shown;
  EXPECT_EQ(rows[23], "modes: isig icanon echo") << shown;
  EXPECT_EQ(rows[24], "bottom") << shown;
  EXPECT_NE(std::find(rows.begin(), rows.end(), kept), rows.end()) << shown;
  test::TmuxCursor cursor = session.cursor();
  EXPECT_EQ(cursor.row, 25);
  EXPECT_EQ(cursor.column, 7);
}

TEST(TerminalE2e, TerminationDuringTheKeyWaitPutsTheTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    ScratchDir root;
    test::TmuxOptions options;
    options.cwd = root.path();
    options.after = kLookAtTheTerminal;
    TmuxSession session({test::quorvine_binary()}, options);
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
    ASSERT_TRUE(session.signal_command(signal));
    ASSERT_EQ(session.wait_for_exit(), 128 + signal) << "ended by the signal";
    expect_terminal_put_back(session,
                             "File not found in line 0 of module QUORVI5S at address 2F4A:0084");
  }
}

TEST(TerminalE2e, TerminationDuringARunPutsTheTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  ScratchDir root;
  make_tree(root, "..\\upload");
  // The run stands still waiting for the work directory, which this test
  // holds locked as another run would.
  std::error_code ec;
  host::HeldLock held = host::HeldLock::try_lock_directory(root.path_of("work"), ec);
  ASSERT_TRUE(held.held()) << ec.message();
  test::TmuxOptions options;
  options.cwd = root.path_of("work");
  options.after = kLookAtTheTerminal;
  TmuxSession session({test::quorvine_binary()}, options);
  ASSERT_TRUE(session.wait_for_text("Waiting for the other QUORVINE run"));
  ASSERT_TRUE(session.signal_command(SIGTERM));
  std::optional<int> status = session.wait_for_exit();
  ASSERT_EQ(status, 128 + SIGTERM);
  expect_terminal_put_back(session,
                           "Waiting for the other QUORVINE run in this directory to end....");
  EXPECT_EQ(root.read("upload/FILE_ID.DIZ"), "Widget Designer\r\nVisit The Rusty Anchor\r\n");
}

}  // namespace
}  // namespace quorvine
