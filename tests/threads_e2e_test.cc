// The walks on several threads: --preview and --archive say and write the
// same with -j 8 as with -j 1, on archives made here and on the corpus's
// real uploads when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

namespace fs = std::filesystem;
using test::BinaryRun;
using test::HookTree;

fs::path corpus() { return fs::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus"; }

// Clock times and dates, and the tree's own folder, made alike.
std::string masked(std::string text, const std::string& root) {
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    text.replace(at, root.size(), "ROOT");
  }
  static const std::regex stamp("[0-9]{1,2}:[0-9]{2}:[0-9]{2}|[0-9]{2}-[0-9]{2}-[0-9]{4}");
  return std::regex_replace(text, stamp, "#");
}

// Every file below `dir` (names relative to it) with its bytes.
std::map<std::string, std::string> files_below(const test::ScratchDir& root,
                                               const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root.path_of(dir))) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), root.path_of(dir)).string();
    files[name] = masked(root.read(dir + "/" + name).value_or("?"), root.path());
  }
  return files;
}

BinaryRun preview(const std::vector<std::string>& args, const std::string& cwd) {
  test::RunOptions options;
  options.args = args;
  options.timeout_seconds = 120;
  return test::run_binary(test::quorvine_binary(), cwd, options);
}

void expect_same_preview(const std::vector<std::string>& tail, const std::string& cwd) {
  std::vector<std::string> one = {"-j", "1"}, eight = {"-j", "8"};
  one.insert(one.end(), tail.begin(), tail.end());
  eight.insert(eight.end(), tail.begin(), tail.end());
  const BinaryRun a = preview(one, cwd);
  const BinaryRun b = preview(eight, cwd);
  EXPECT_EQ(a.status, b.status);
  EXPECT_NE(a.output, "");
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.errors, b.errors);
}

// Two nodes alike, the archives of `names` in each one's incoming/ (made
// by `fill`), one call each on them in the order given, with -j 1 and with
// -j 8: the same screens, lines, log, archives and directories.
template <class Fill>
void expect_same_archive_calls(const std::vector<std::string>& names, Fill fill,
                               const std::vector<std::string>& options) {
  HookTree one, eight;
  fill(one);
  fill(eight);
  std::vector<std::string> with_one = {"-j", "1"}, with_eight = {"-j", "8"};
  with_one.insert(with_one.end(), options.begin(), options.end());
  with_eight.insert(with_eight.end(), options.begin(), options.end());
  const BinaryRun a = one.hook(names, with_one);
  const BinaryRun b = eight.hook(names, with_eight);
  const std::string root_a = one.root.path(), root_b = eight.root.path();
  EXPECT_EQ(a.status, b.status);
  EXPECT_NE(a.output, "");
  EXPECT_EQ(masked(a.output, root_a), masked(b.output, root_b));
  EXPECT_EQ(masked(a.errors, root_a), masked(b.errors, root_b));
  EXPECT_EQ(masked(one.log(), root_a), masked(eight.log(), root_b));
  for (const char* dir : {"incoming", "upload", "files", "work"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(files_below(one.root, dir), files_below(eight.root, dir));
  }
}

// Descriptions of many sizes (the long ones take longest), in folders,
// beside an unreadable folder: the same report, in the same order.
TEST(Threads, PreviewOfATreeIsTheSameOnEightThreadsAsOnOne) {
  test::ScratchDir root;
  root.write("quorvine.bad", std::string(test::kAdLine) + "\r\n");
  for (int i = 0; i < 60; ++i) {
    std::string text;
    for (int line = 0; line < (i * 37) % 200 + 1; ++line) {
      text += "Tool " + std::to_string(i) + " line " + std::to_string(line) + "\r\n";
      if (line % (i % 7 + 2) == 0) text += std::string(test::kAdLine) + "\r\n";
    }
    root.write("area/" + std::to_string(i % 5) + "/" + std::to_string(i) + "/FILE_ID.DIZ", text);
  }
  root.write("area/one.diz", "Just one\r\n");
  expect_same_preview({"--list", "quorvine.bad", "--preview", "area", "area/one.diz"}, root.path());
}

// A folder met twice (a bind mount looping back to the area, another
// to a sibling folder) is passed over where one thread passes it over,
// though each folder below the area is walked on a thread of its own.
TEST(Threads, PreviewPassesOverAFolderMetTwiceAsOneThreadDoes) {
  test::ScratchDir root;
  root.write("quorvine.bad", std::string(test::kAdLine) + "\r\n");
  for (const char* name : {"area/a/FILE_ID.DIZ", "area/m/FILE_ID.DIZ", "area/z/FILE_ID.DIZ"}) {
    root.write(name, std::string(name) + "\r\n" + test::kAdLine + "\r\n");
  }
  root.make_dir("area/b/loop");
  root.make_dir("area/y/sibling");
  struct Bound {
    std::string at;
    bool bound;
    ~Bound() {
      if (bound) test::run_tool({"umount", at});
    }
  };
  const auto bind = [&](const std::string& what, const std::string& at) {
    return Bound{
        root.path_of(at),
        test::run_tool({"mount", "--bind", root.path_of(what), root.path_of(at)}).status == 0};
  };
  const Bound loop = bind("area", "area/b/loop");
  if (!loop.bound) GTEST_SKIP() << "SKIPPED: no bind mounts here (needs root)";
  const Bound sibling = bind("area/m", "area/y/sibling");
  ASSERT_TRUE(sibling.bound);
  expect_same_preview({"--list", "quorvine.bad", "--preview", "area"}, root.path());
}

TEST(Threads, PreviewOfTheCorpusIsTheSameOnEightThreadsAsOnOne) {
  std::error_code ec;
  if (!fs::is_directory(corpus(), ec)) GTEST_SKIP() << "SKIPPED: no corpus at " << corpus();
  test::ScratchDir root;
  expect_same_preview(
      {"--list", (corpus() / "ad-lines.txt").string(), "--preview", corpus().string()},
      root.path());
}

// Archives cut, unchanged, without a description and not archives at all,
// one given twice after it was rewritten (read ahead before its rewrite, it
// must be read again), with the screens shown and with --exit-zero.
TEST(Threads, ArchiveCallIsTheSameOnEightThreadsAsOnOne) {
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("u" + std::to_string(i) + ".zip");
  names.push_back("u3.zip");
  names.push_back("u5.zip");
  const auto fill = [](const HookTree& tree) {
    for (int i = 0; i < 24; ++i) {
      const std::string path = tree.incoming("u" + std::to_string(i) + ".zip");
      if (i % 6 == 4) {
        tree.root.write("incoming/u" + std::to_string(i) + ".zip", "not an archive\r\n");
        continue;
      }
      test::ZipSpec spec;
      std::string text = "Tool " + std::to_string(i) + "\r\n";
      if (i % 2 == 1) text += std::string(test::kAdLine) + "\r\n";
      if (i % 6 != 2) spec.entries.push_back({"FILE_ID.DIZ", text});
      spec.entries.push_back({"README.TXT", std::string(i * 100, 'r')});
      test::write_zip_python(path, spec);
    }
  };
  for (const auto& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--exit-zero"}}) {
    SCOPED_TRACE(options.empty() ? "shown" : "--exit-zero");
    expect_same_archive_calls(names, fill, options);
  }
}

// One call on many archives cleans each as a call on that archive alone
// cleans it: the same log records, archives, and what search_dir, target_dir
// and the work directory hold at the end, whatever the descriptions hold
// (a byte 26 and what follows it, CP437 art, runs of spaces, lone LFs, long
// lines, nothing at all, two copies), with and without --keep-layout.
TEST(BulkCall, CleansEachArchiveAsACallOnItAloneDoes) {
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  const std::string ad = std::string(test::kAdLine) + "\r\n";
  const std::string long_line =
      "A tool with a description line far longer than the forty-five columns a board shows";
  const std::vector<std::vector<test::ZipEntry>> archives = {
      {{"FILE_ID.DIZ", "Tool one\r\n" + ad}},
      {{"FILE_ID.DIZ", "Clean tool\r\n"}},
      {{"FILE_ID.DIZ", "Ends\r\n" + ad + "\x1a after the end " + ad}},
      {{"FILE_ID.DIZ", "\xC9\xCD\xCD\xBB\r\n\xBA Art \xBA\r\n" + ad + "\xC8\xCD\xCD\xBC\r\n"}},
      {{"FILE_ID.DIZ", "Spaced    out     tool\n" + std::string(test::kAdLine) + "\nLF only\n"}},
      {{"FILE_ID.DIZ", long_line + "\r\n" + ad + long_line + "\r\n"}},
      {{"FILE_ID.DIZ", ""}},
      {{"FILE_ID.DIZ", ad}},
      {{"FILE_ID.DIZ", "Top copy\r\n" + ad}, {"DOCS/file_id.diz", "Inner copy\r\n" + ad}},
      {{"README.TXT", "no description\r\n"}},
      {{"FILE_ID.DIZ", long_line + "\r\n"}},
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < archives.size(); ++i)
    names.push_back("a" + std::to_string(i) + ".zip");
  const auto fill = [&](const HookTree& tree) {
    for (std::size_t i = 0; i < archives.size(); ++i) {
      test::ZipSpec spec;
      spec.entries = archives[i];
      test::write_zip_python(tree.incoming(names[i]), spec);
    }
  };
  for (const auto& options : {std::vector<std::string>{"--quiet"},
                              std::vector<std::string>{"--quiet", "--keep-layout"}}) {
    SCOPED_TRACE(options.back());
    HookTree bulk, alone;
    fill(bulk);
    fill(alone);
    const BinaryRun call = bulk.hook(names, options);
    EXPECT_EQ(call.status, 0) << call.errors;
    for (const std::string& name : names) {
      const BinaryRun one = alone.hook({name}, options);
      EXPECT_EQ(one.status, 0) << name << ": " << one.errors;
    }
    EXPECT_NE(bulk.log(), "");
    EXPECT_EQ(masked(bulk.log(), bulk.root.path()), masked(alone.log(), alone.root.path()));
    for (const char* dir : {"incoming", "upload", "files", "work"}) {
      SCOPED_TRACE(dir);
      EXPECT_EQ(files_below(bulk.root, dir), files_below(alone.root, dir));
    }
  }
}

TEST(Threads, ArchiveCallOnTheCorpusIsTheSameOnEightThreadsAsOnOne) {
  std::error_code ec;
  if (!fs::is_directory(corpus(), ec)) GTEST_SKIP() << "SKIPPED: no corpus at " << corpus();
  std::vector<fs::path> found;
  for (const char* kind : {"zip", "arc", "rar"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(corpus() / kind, ec)) {
      if (e.is_regular_file() && e.path().filename() != "MANIFEST.tsv") found.push_back(e.path());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < found.size(); ++i) {
    names.push_back(std::to_string(i) + "_" + found[i].filename().string());
  }
  const auto fill = [&](const HookTree& tree) {
    for (std::size_t i = 0; i < found.size(); ++i) fs::copy_file(found[i], tree.incoming(names[i]));
  };
  expect_same_archive_calls(names, fill, {"--exit-zero"});
}

}  // namespace
}  // namespace quorvine
