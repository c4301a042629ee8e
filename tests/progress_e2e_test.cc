// The progress line of a long --archive call, read from the bytes a terminal
// received: script(1) runs the call on a pseudo-terminal and keeps them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/hook_tree.h"
#include "support/tmux_session.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::HookTree;

constexpr char kScript[] = "/usr/bin/script";
constexpr int kArchives = 310;

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// What the terminal received while `options --archive` ran on every archive
// of `tree` with standard error on it (standard output goes to a file).
// With `walked`, the call is given the folder instead of the archives' names.
std::string terminal_bytes(const HookTree& tree, const std::string& options, bool walked = false) {
  std::string line =
      quoted(test::quorvine_binary()) + " -C " + quoted(tree.work()) + " " + options + " --archive";
  if (walked) line += " .";
  for (int i = 0; i < kArchives && !walked; ++i) line += " a" + std::to_string(i) + ".zip";
  line += " > " + quoted(tree.root.path_of("out.txt"));
  test::RunOptions run;
  run.args = {"-q", "-e", "-c", line, tree.root.path_of("terminal.txt")};
  run.timeout_seconds = 120;
  const test::BinaryRun ran = test::run_binary(kScript, tree.root.path_of("incoming"), run);
  EXPECT_EQ(ran.status, 0) << ran.output << ran.errors;
  return tree.root.read("terminal.txt").value_or("");
}

std::string unzip_p(const std::string& archive) {
  return test::run_tool({"unzip", "-p", archive, "FILE_ID.DIZ"}).output;
}

void put_archives(const HookTree& tree) {
  const std::string first = tree.incoming("a0.zip");
  test::ZipSpec spec;
  test::ZipEntry entry;
  entry.name = "FILE_ID.DIZ";
  entry.bytes = std::string("Tool\r\n") + test::kAdLine + "\r\n";
  spec.entries.push_back(entry);
  test::write_zip_python(first, spec);
  const std::string bytes = tree.root.read("incoming/a0.zip").value();
  for (int i = 1; i < kArchives; ++i)
    tree.root.write("incoming/a" + std::to_string(i) + ".zip", bytes);
}

TEST(ProgressE2e, ALongCallShowsItsProgressOnATerminalAlsoWhenQuiet) {
  if (::access(kScript, X_OK) != 0) GTEST_SKIP() << "no script(1)";
  // Under an emulator script(1) and Python would be started through it too.
  if (!test::emulated({}).empty()) GTEST_SKIP() << "script(1) is no program of this build";
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  HookTree tree;
  put_archives(tree);
  const std::string shown = terminal_bytes(tree, "");
  // Drawn past the first 300, then cleared: spaces over the last line drawn.
  ASSERT_NE(shown.find("\r301 / 310 archives"), std::string::npos) << shown.substr(0, 400);
  const std::size_t last = shown.rfind(" / 310 archives");
  const std::size_t clear = shown.find('\r', last);
  const std::size_t end = shown.find('\r', clear + 1);
  ASSERT_NE(end, std::string::npos);
  const std::string spaces = shown.substr(clear + 1, end - clear - 1);
  EXPECT_TRUE(!spaces.empty() && spaces.find_first_not_of(' ') == std::string::npos) << spaces;
  EXPECT_NE(tree.root.read("out.txt").value_or("").find("QUORVINE archives: 310 cleaned"),
            std::string::npos);

  // Quiet, on a folder: the walk ends before the first archive, so the line
  // tells the time left too; standard output gets none of it.
  put_archives(tree);
  const std::string quiet = terminal_bytes(tree, "--quiet", true);
  const std::size_t drawn = quiet.find("\r301 / 310 archives");
  ASSERT_NE(drawn, std::string::npos) << quiet.substr(0, 400);
  EXPECT_NE(quiet.find(" left", drawn), std::string::npos) << quiet.substr(drawn, 200);
  EXPECT_EQ(tree.root.read("out.txt"), "");
  EXPECT_EQ(unzip_p(tree.incoming("a309.zip")).find(test::kAdLine), std::string::npos);
}

// A call of several archives on a terminal draws the banner once and rings
// the bell once, at its end; each archive's line scrolls above the status
// rows, which show the last archive's name and its run's steps, and the
// summary comes below them. A line on standard error scrolls with them.
// The pane is tmux's; script(1) in it keeps the bytes the terminal received.
TEST(ProgressE2e, OneBannerAndOneBellForACallOfSeveralArchives) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "no tmux";
  if (::access(kScript, X_OK) != 0) GTEST_SKIP() << "no script(1)";
  if (!test::emulated({}).empty()) GTEST_SKIP() << "script(1) is no program of this build";
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  HookTree tree;
  put_archives(tree);
  tree.root.write("incoming/bad.zip", "PK\x03\x04 no archive");
  std::string line = quoted(test::quorvine_binary()) + " -C " + quoted(tree.work()) +
                     " --archive a0.zip bad.zip a1.zip a2.zip";
  test::TmuxOptions options;
  options.cwd = tree.root.path_of("incoming");
  test::TmuxSession session({kScript, "-q", "-e", "-c", line, tree.root.path_of("terminal.txt")},
                            options);
  ASSERT_EQ(session.wait_for_exit(30000), 0);
  const std::string bytes = tree.root.read("terminal.txt").value_or("");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 1) << bytes;
  const std::vector<std::string> rows = session.screen();
  int banners = 0;
  for (const std::string& row : rows)
    banners += row.find("QUORVINE cuts listed ad lines") != std::string::npos;
  EXPECT_EQ(banners, 1);
  auto row_of = [&rows](const std::string& text) {
    return std::find(rows.begin(), rows.end(), text) - rows.begin();
  };
  const auto name = row_of("Archive: a2.zip");
  const auto finished = std::find_if(rows.begin(), rows.end(),
                                     [](const std::string& row) {
                                       return row.starts_with("QUORVINE finished on ");
                                     }) -
                        rows.begin();
  const auto summary = row_of("QUORVINE archives: 3 cleaned, 0 unchanged, 1 left as it is");
  std::string shown;
  for (const std::string& row : rows) shown += row + "\n";
  ASSERT_LT(name + 1, static_cast<long>(rows.size())) << shown;
  EXPECT_TRUE(rows[static_cast<std::size_t>(name) + 1].starts_with(" Vantorel FILE_ID.DIZ"))
      << shown;
  EXPECT_LT(name, finished) << shown;
  EXPECT_LT(finished, summary) << shown;
  EXPECT_LT(summary, static_cast<long>(rows.size())) << shown;
  const auto first = row_of("a0.zip: cleaned: 1 occurrence from FILE_ID.DIZ");
  EXPECT_LT(first + 2, name) << shown;
  ASSERT_GT(first, 0) << shown;
  EXPECT_TRUE(rows[static_cast<std::size_t>(first) - 1].starts_with("bad.zip: left as it is: "))
      << shown;
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(row_of("a" + std::to_string(i) + ".zip: cleaned: 1 occurrence from FILE_ID.DIZ"),
              first + i)
        << shown;
  }
}

}  // namespace
}  // namespace quorvine
