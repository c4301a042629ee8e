// A bulk --archive call puts its rewritten archives in place in batches: the
// new archives wait beside the old ones, reach the disk together and then
// take their names. What a sysop sees of it: an archive another node cleans
// while its new bytes wait is left as it is, the others are cleaned wherever
// they lie; a failure part way ends the call with what came before in place;
// a kill leaves each archive old or new; no archive is renamed before its new
// bytes are on the disk, and none the call has put in place lacks its
// directory's entry on the disk when the call ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::HookTree;
using test::ZipMethod;
using test::ZipSpec;

std::string unzip_p(const std::string& archive, const std::string& entry) {
  return test::run_tool({"unzip", "-p", archive, entry}).output;
}

bool unzip_t(const std::string& archive) {
  return test::run_tool({"unzip", "-tq", archive}).status == 0;
}

ZipSpec upload(const std::string& first_line) {
  ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me first.\r\n"},
                  {"FILE_ID.DIZ", first_line + "\r\n" + test::kAdLine + "\r\n"}};
  return spec;
}

// Cleaned: its description has lost the ad line and kept `first_line`.
bool cleaned(const std::string& archive, const std::string& first_line) {
  const std::string diz = unzip_p(archive, "FILE_ID.DIZ");
  return diz.rfind(first_line, 0) == 0 && diz.find(test::kAdLine) == std::string::npos;
}

// The file's bytes (its time stamps aside).
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A file size limit the small archives' rewrites stay under and a large one's
// does not.
test::RunOptions small_files_only() {
  test::RunOptions options;
  options.child_setup = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1'000'000, 1'000'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  return options;
}

class ArchiveBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
    tree.root.make_dir("other");
  }

  // `name` in incoming/ or, as "../other/NAME", in other/.
  std::string path_of(const std::string& name) const { return tree.incoming(name); }

  void make_uploads(const std::vector<std::string>& names) const {
    for (const std::string& name : names) test::write_zip_infozip(path_of(name), upload(name));
  }

  HookTree tree;
};

// A node's hook that waits goes before the bulk call's second archive, and
// cleans the archive the bulk call has just cleaned, whose new bytes wait in
// the bulk call's batch: that one is left as the node made it, the rest are
// cleaned, in both folders.
TEST_F(ArchiveBatch, AnArchiveAnotherNodeCleanedMeanwhileIsLeftAndTheRestAreCleaned) {
  const std::vector<std::string> bulk = {"a.zip", "b.zip", "../other/c.zip", "../other/d.zip",
                                         "e.zip"};
  make_uploads(bulk);
  const auto [bulk_run, node_run] = tree.bulk_call_with_node_waiting(bulk, "a.zip", {});
  EXPECT_EQ(node_run.status, 0) << node_run.output << node_run.errors;
  EXPECT_EQ(node_run.errors, "");
  EXPECT_EQ(bulk_run.status, 0) << bulk_run.output << bulk_run.errors;
  EXPECT_EQ(bulk_run.errors, "a.zip: left as it is: changed while it was being cleaned\n");
  EXPECT_TRUE(bulk_run.output.ends_with("4 cleaned, 0 unchanged, 1 left as it is\r\n"))
      << bulk_run.output;
  for (const std::string& name : bulk) {
    EXPECT_TRUE(cleaned(path_of(name), name)) << name;
    EXPECT_TRUE(unzip_t(path_of(name))) << name;
  }
  EXPECT_EQ(tree.root.names("incoming"), (std::vector<std::string>{"a.zip", "b.zip", "e.zip"}));
  EXPECT_EQ(tree.root.names("other"), (std::vector<std::string>{"c.zip", "d.zip"}));
}

// A rewrite that fails part way through a call ends it with the failure's
// report and status, as for a call's first archive; the archives cleaned
// before it are in place, the failed one and those after it as they were.
TEST_F(ArchiveBatch, AFailurePartWayEndsTheCallWithTheArchivesBeforeItInPlace) {
  make_uploads({"a.zip", "../other/b.zip", "d.zip"});
  ZipSpec big = upload("big.zip");
  big.entries.push_back({"DATA.BIN", std::string(3'000'000, 'd'), ZipMethod::kStored});
  test::write_zip_infozip(path_of("big.zip"), big, {"-0"});
  const std::string big_before = bytes_of(path_of("big.zip"));
  const std::string d_before = bytes_of(path_of("d.zip"));

  const BinaryRun run =
      tree.hook({"a.zip", "../other/b.zip", "big.zip", "d.zip"}, {"--quiet"}, small_files_only());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, "big.zip: not rewritten: File too large\n");
  EXPECT_EQ(run.output, "\r\nDisk full in line 0 of module QUORVI5S at address 2F4A:0A30\r\n");
  EXPECT_TRUE(cleaned(path_of("a.zip"), "a.zip"));
  EXPECT_TRUE(cleaned(path_of("../other/b.zip"), "../other/b.zip"));
  EXPECT_TRUE(bytes_of(path_of("big.zip")) == big_before);
  EXPECT_TRUE(bytes_of(path_of("d.zip")) == d_before);  // not processed
  EXPECT_EQ(tree.root.names("incoming"), (std::vector<std::string>{"a.zip", "big.zip", "d.zip"}));
  EXPECT_EQ(tree.root.names("other"), std::vector<std::string>{"b.zip"});
}

// Under a low descriptor limit the batch is no larger than the limit leaves
// room for: a bulk call cleans every archive that calls of their own would.
TEST_F(ArchiveBatch, ALowDescriptorLimitCleansWhatSingleCallsWould) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("u" + std::to_string(i) + ".zip");
  make_uploads(names);
  test::RunOptions few_descriptors;
  few_descriptors.child_setup = [] {
    const rlimit limit{24, 24};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  };
  const BinaryRun run = tree.hook(names, {}, few_descriptors);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.output.ends_with("20 cleaned, 0 unchanged, 0 left as it is\r\n")) << run.output;
  for (const std::string& name : names) EXPECT_TRUE(cleaned(path_of(name), name)) << name;
}

// Killed at any moment of a bulk call, whatever its batch holds then: every
// archive is its old self or cleaned, each readable; the next call in those
// folders removes the new archives a killed one left waiting.
TEST_F(ArchiveBatch, AKillDuringABulkCallLeavesEachArchiveOldOrNew) {
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    names.push_back((i % 3 == 0 ? "../other/" : "") + std::to_string(i) + ".zip");
  }
  make_uploads(names);
  std::vector<std::string> old_bytes;
  for (const std::string& name : names) old_bytes.push_back(bytes_of(path_of(name)));
  for (long after_ms : {2, 5, 10, 15, 20, 30, 45, 70}) {
    SCOPED_TRACE(after_ms);
    for (std::size_t i = 0; i < names.size(); ++i)
      tree.root.write("incoming/" + names[i], old_bytes[i]);
    test::RunOptions kill;
    kill.kill_after_microseconds = after_ms * 1000;
    const BinaryRun run = tree.hook(names, {"--quiet"}, kill);
    if (run.signal == 0) {
      EXPECT_EQ(run.status, 0) << run.errors;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string now = bytes_of(path_of(names[i]));
      EXPECT_TRUE(now == old_bytes[i] ||
                  (unzip_t(path_of(names[i])) && cleaned(path_of(names[i]), names[i])))
          << names[i];
    }
  }
  EXPECT_EQ(tree.hook(names).status, 0);
  EXPECT_EQ(tree.root.names("incoming").size(), 16u);
  EXPECT_EQ(tree.root.names("other").size(), 8u);
}

// What a traced call did, one system call a line, as strace -f -y writes it
// (each descriptor followed by the path it stands for).
struct Trace {
  std::vector<std::string> lines;

  // The first line from `from` on that matches `pattern`, or npos.
  std::size_t find(const std::regex& pattern, std::size_t from = 0) const {
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (std::regex_search(lines[i], pattern)) return i;
    }
    return std::string::npos;
  }
  // The last line before `before` that matches `pattern`, or npos.
  std::size_t find_last(const std::regex& pattern, std::size_t before) const {
    for (std::size_t i = before; i-- > 0;) {
      if (std::regex_search(lines[i], pattern)) return i;
    }
    return std::string::npos;
  }
};

std::string regex_quoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Every archive that takes its new bytes' name does so only after they were
// last written and then forced to the disk (its own fsync, or a syncfs of
// its file system), and its directory is forced after the rename; so also
// for those put in place before a failure ends the call.
TEST_F(ArchiveBatch, NoArchiveIsRenamedBeforeItsNewBytesAreOnTheDisk) {
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  make_uploads({"a.zip", "b.zip", "../other/c.zip"});
  ZipSpec big = upload("big.zip");
  big.entries.push_back({"DATA.BIN", std::string(3'000'000, 'd'), ZipMethod::kStored});
  test::write_zip_infozip(path_of("big.zip"), big, {"-0"});

  const std::string trace_path = tree.root.path_of("calls.trace");
  test::RunOptions traced = small_files_only();
  traced.args = {"-f",
                 "-y",
                 "-qq",
                 "-o",
                 trace_path,
                 "-e",
                 "trace=write,pwrite64,fsync,fdatasync,syncfs,rename,renameat,renameat2",
                 test::quorvine_launcher(tree.root.path()),
                 "-C",
                 tree.work(),
                 "--quiet",
                 "--archive",
                 "a.zip",
                 "b.zip",
                 "../other/c.zip",
                 "big.zip"};
  traced.timeout_seconds = 120;
  // A sanitized build's leak check cannot run under a tracer.
  traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  const BinaryRun run = test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
  EXPECT_EQ(run.status, 255) << run.errors;
  Trace trace;
  std::ifstream in(trace_path);
  for (std::string line; std::getline(in, line);) trace.lines.push_back(line);

  const std::regex any_syncfs(R"re(\bsyncfs\()re");
  struct Expected {
    const char* name;
    const char* folder;
    bool renamed;
  };
  for (const Expected& e :
       {Expected{"a.zip", "incoming", true}, Expected{"b.zip", "incoming", true},
        Expected{"c.zip", "other", true}, Expected{"big.zip", "incoming", false}}) {
    SCOPED_TRACE(e.name);
    const std::regex renamed(
        R"re(\brename(at2?)?\(.*"[^"]*/(\.quorvine-[0-9]+-[0-9]+\.tmp)", .*"[^"]*/)re" +
        regex_quoted(e.name) + R"re("\) = 0$)re");
    const std::size_t rename_at = trace.find(renamed);
    ASSERT_EQ(rename_at != std::string::npos, e.renamed);
    if (!e.renamed) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(trace.lines[rename_at], match, renamed));
    const std::string temporary = regex_quoted(match[2].str());
    const std::size_t written = trace.find_last(
        std::regex(R"re(\bp?write(64)?\([0-9]+<[^>]*/)re" + temporary + ">"), rename_at);
    ASSERT_NE(written, std::string::npos);
    const std::regex own_sync(R"re(\b(fsync|fdatasync)\([0-9]+<[^>]*/)re" + temporary + ">");
    EXPECT_LT(std::min(trace.find(own_sync, written), trace.find(any_syncfs, written)), rename_at)
        << "renamed before its bytes were forced to the disk";
    const std::regex directory_sync(R"re(\bfsync\([0-9]+<[^>]*/)re" + std::string(e.folder) +
                                    R"re(>\))re");
    EXPECT_NE(std::min(trace.find(directory_sync, rename_at), trace.find(any_syncfs, rename_at)),
              std::string::npos)
        << "its directory was not forced to the disk after the rename";
  }
}

// One rewritten archive on its file system is forced to the disk by itself:
// the call never makes the disk write back what other programs wrote there.
// Two or more share one syncfs.
TEST_F(ArchiveBatch, ALoneArchiveIsForcedByItselfAndMoreByOneSyncOfTheirFileSystem) {
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  make_uploads({"a.zip", "b.zip", "c.zip"});
  struct Case {
    std::vector<std::string> archives;
    int own_syncs;
    int whole_syncs;
  };
  for (const Case& c : {Case{{"a.zip"}, 1, 0}, Case{{"b.zip", "c.zip"}, 0, 1}}) {
    SCOPED_TRACE(c.archives.front());
    const std::string trace_path = tree.root.path_of(c.archives.front() + ".trace");
    test::RunOptions traced;
    traced.args = {"-f",
                   "-y",
                   "-qq",
                   "-o",
                   trace_path,
                   "-e",
                   "trace=fsync,fdatasync,syncfs",
                   test::quorvine_launcher(tree.root.path()),
                   "-C",
                   tree.work(),
                   "--quiet",
                   "--archive"};
    traced.args.insert(traced.args.end(), c.archives.begin(), c.archives.end());
    traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    const BinaryRun run =
        test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
    EXPECT_EQ(run.status, 0) << run.errors;
    int own = 0, whole = 0;
    std::ifstream in(trace_path);
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line,
                            std::regex(R"re(\b(fsync|fdatasync)\([0-9]+<[^>]*/\.quorvine-)re")))
        ++own;
      if (line.find("syncfs(") != std::string::npos) ++whole;
    }
    EXPECT_EQ(own, c.own_syncs);
    EXPECT_EQ(whole, c.whole_syncs);
  }
}

// In a folder shared by a group, the new archive is made for its owner alone
// and is never widened to the group's: its one change of mode is to the old
// archive's, just before it is forced to the disk.
TEST_F(ArchiveBatch, TheNewArchiveIsTheOwnersAloneUntilItTakesTheOldMode) {
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  ASSERT_EQ(::chmod(tree.root.path_of("incoming").c_str(), 02775), 0);
  make_uploads({"a.zip"});
  ASSERT_EQ(::chmod(path_of("a.zip").c_str(), 0640), 0);
  const std::string trace_path = tree.root.path_of("modes.trace");
  test::RunOptions traced;
  traced.args = {"-f",
                 "-y",
                 "-qq",
                 "-o",
                 trace_path,
                 "-e",
                 "trace=openat,fchmod,fchmodat,chmod",
                 test::quorvine_launcher(tree.root.path()),
                 "-C",
                 tree.work(),
                 "--quiet",
                 "--archive",
                 "a.zip"};
  traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  const BinaryRun run = test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(cleaned(path_of("a.zip"), "a.zip"));
  Trace trace;
  std::ifstream in(trace_path);
  for (std::string line; std::getline(in, line);) trace.lines.push_back(line);
  const std::regex made(
      R"re(openat\(.*incoming/\.quorvine-[0-9]+-[0-9]+\.tmp", .*O_CREAT.*, (0[0-7]+)\) = [0-9]+)re");
  const std::regex changed(
      R"re(fchmod\([0-9]+<[^>]*/\.quorvine-[0-9]+-[0-9]+\.tmp>, (0[0-7]+)\))re");
  std::vector<std::string> created, modes;
  for (const std::string& line : trace.lines) {
    std::smatch match;
    if (std::regex_search(line, match, made)) created.push_back(match[1].str());
    if (std::regex_search(line, match, changed)) modes.push_back(match[1].str());
  }
  EXPECT_EQ(created, std::vector<std::string>{"0600"});
  EXPECT_EQ(modes, std::vector<std::string>{"0640"});
}

}  // namespace
}  // namespace quorvine
