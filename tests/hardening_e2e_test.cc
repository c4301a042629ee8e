// The built binary under hostile conditions: killed at random moments, a
// disk that fills up at every write it makes, files of the wrong kind, and
// random bytes as every input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::RunOptions;
using test::ScratchDir;

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// work/ (current directory), upload/, files/, lists/, logs/ below `base`.
struct Tree {
  explicit Tree(const ScratchDir& root, std::string base = "") : root(root), base(std::move(base)) {
    for (const char* d : {"work", "upload", "files", "lists", "logs"}) root.make_dir(at(d));
  }
  std::string at(const std::string& relative) const {
    return base.empty() ? relative : base + "/" + relative;
  }
  void configure() const {
    root.write(at("work/quorvine.cfg"),
               crlf_lines({"..\\upload", "..\\files", "..\\lists", "..\\logs\\quorvine.log", "x"}));
  }
  BinaryRun run(const RunOptions& options = {}) const {
    return test::run_binary(test::quorvine_binary(), root.path_of(at("work")), options);
  }
  std::string read(const std::string& relative) const {
    return root.read(at(relative)).value_or("<none>");
  }
  const ScratchDir& root;
  std::string base;
};

// The description in `dir` (FILE_ID.DIZ in any case), "<none>" or "<several>".
std::string description_in(const ScratchDir& root, const std::string& dir) {
  std::string found = "<none>";
  for (const std::string& name : root.names(dir)) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "file_id.diz") continue;
    if (found != "<none>") return "<several>";
    found = root.read(dir + "/" + name).value_or("<unreadable>");
  }
  return found;
}

std::string report_address(const BinaryRun& run) {
  static const std::string marker = " in line 0 of module QUORVI5S at address ";
  std::size_t at = run.output.rfind(marker);
  return at == std::string::npos ? "" : run.output.substr(at + marker.size(), 9);
}

std::string words_text(std::mt19937& rng, std::size_t size, bool line_breaks) {
  static const char* words[] = {"widget", "designer", "shareware", "registered", "colour",
                                "print",  "(1996)",   "v2.1",      "--",         "friends"};
  std::string text;
  while (text.size() < size) {
    text += words[rng() % 10];
    text += (line_breaks && rng() % 8 == 0) ? "\r\n" : " ";
  }
  return text.substr(0, size);
}

TEST(Hardening, KilledRunsNeverTearADescription) {
  ScratchDir scratch;
  Tree tree(scratch);
  tree.configure();
  std::mt19937 rng(20261224);
  const std::string old_text =
      words_text(rng, 30000, true) + "\r\nUploaded to The Rusty Anchor\r\n";
  std::vector<std::string> list;
  for (int i = 0; i < 20000; ++i) list.push_back("Visit Node " + std::to_string(i) + " BBS today");
  list.push_back("Uploaded to The Rusty Anchor");
  scratch.write("lists/quorvine.bad", crlf_lines(list));

  scratch.write("upload/FILE_ID.DIZ", old_text);
  auto started = std::chrono::steady_clock::now();
  BinaryRun reference = tree.run();
  long run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count());
  ASSERT_EQ(reference.status, 0);
  const std::string new_text = tree.read("upload/FILE_ID.DIZ");
  ASSERT_NE(new_text, old_text);

  for (int i = 0; i < 24; ++i) {
    scratch.write("upload/FILE_ID.DIZ", old_text);
    std::filesystem::remove_all(scratch.path_of("files"));
    scratch.make_dir("files");
    scratch.write("files/FILE_ID.DIZ", "old target");
    RunOptions options;
    options.kill_after_microseconds = static_cast<long>(rng() % (run_us + run_us / 10 + 1));
    tree.run(options);
    const std::string when =
        "killed after " + std::to_string(options.kill_after_microseconds) + "us";
    std::string upload = description_in(scratch, "upload");
    EXPECT_TRUE(upload == old_text || upload == new_text) << when;
    std::string target = description_in(scratch, "files");
    EXPECT_TRUE(target == "<none>" || target == "old target" || target == new_text) << when;

    BinaryRun next = tree.run();
    EXPECT_EQ(next.status, 0) << "the next run completes, " << when;
    EXPECT_TRUE(description_in(scratch, "upload") == description_in(scratch, "files")) << when;
    EXPECT_EQ(scratch.names("work"), std::vector<std::string>{"quorvine.cfg"}) << when;
  }
}

TEST(Hardening, FullDiskAtEveryWriteEndsWithDiskFull) {
  ScratchDir scratch;
  std::mt19937 rng(7);
  // One long line: the wrapped text, with a CR LF every 43 bytes or less, is
  // longer than the description, so a limit between the two sizes hits the
  // writer of the new description rather than the copies before it.
  const std::string old_text = words_text(rng, 2000, false);
  // Without a log the limit meets the writer or the second head of the
  // record; a log that already stands near the limit meets the first head.
  struct Sweep {
    std::size_t log_before;
    std::uint64_t from, to, step;
  } sweeps[] = {{0, 2000, 6400, 16}, {3000, 2990, 3100, 4}};
  std::set<std::string> hit;  // "writer", "head", "second head"
  bool completed = false;
  for (const Sweep& sweep : sweeps) {
    const std::string log_before(sweep.log_before, 'L');
    for (std::uint64_t limit = sweep.from; limit <= sweep.to; limit += sweep.step) {
      SCOPED_TRACE(std::to_string(limit) + " with a log of " + std::to_string(sweep.log_before));
      std::string base = "t" + std::to_string(sweep.log_before) + "-" + std::to_string(limit);
      Tree tree(scratch, base);
      tree.configure();
      scratch.write(tree.at("lists/quorvine.bad"), "");
      scratch.write(tree.at("upload/FILE_ID.DIZ"), old_text);
      if (!log_before.empty()) scratch.write(tree.at("logs/quorvine.log"), log_before);
      RunOptions options;
      options.child_setup = [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
          limit, limit
        };
        ::setrlimit(RLIMIT_FSIZE, &rl);
      };
      BinaryRun run = tree.run(options);
      ASSERT_EQ(run.signal, 0);
      if (run.status == 0) {
        completed = true;
        EXPECT_NE(tree.read("upload/FILE_ID.DIZ"), old_text);
        continue;
      }
      ASSERT_EQ(run.status, 255);
      EXPECT_NE(run.output.find("\r\nDisk full in line 0"), std::string::npos);
      EXPECT_EQ(tree.read("upload/FILE_ID.DIZ"), old_text) << "nothing copied back";
      std::string address = report_address(run);
      std::string log = tree.read("logs/quorvine.log");
      if (address.starts_with("3106:")) {  // writing "zox_id.diz"
        hit.insert("writer");
        EXPECT_EQ(tree.read("work/zox_id.diz").size(), limit) << "as much as fitted";
        EXPECT_EQ(log, sweep.log_before ? log_before : "<none>");
      } else {
        ASSERT_TRUE(address.starts_with("33C0:0")) << address;
        hit.insert(address.starts_with("33C0:005") ? "head" : "second head");
        EXPECT_TRUE(log.starts_with(log_before));
        EXPECT_LE(log.size(), std::max<std::uint64_t>(limit, sweep.log_before));
        EXPECT_NE(tree.read("work/zox_id.diz"), "<none>") << "written whole before the log";
      }
      EXPECT_EQ(scratch.names(tree.at("work")),
                (std::vector<std::string>{"file_id.diz", "file_id.old", "quorvine.cfg",
                                          "quorvine.lst", "zox_id.diz"}));
    }
  }
  EXPECT_EQ(hit, (std::set<std::string>{"head", "second head", "writer"}));
  EXPECT_TRUE(completed);
}

TEST(Hardening, FilesOfTheWrongKindAtEachOpen) {
  struct Case {
    const char* what;
    std::function<void(const Tree&)> set_up;
    const char* message;
  } cases[] = {
      {"configuration is a directory",
       [](const Tree& t) {
         std::filesystem::remove(t.root.path_of(t.at("work/quorvine.cfg")));
         t.root.make_dir(t.at("work/QUORVINE.CFG"));
       },
       "Path/File access error"},
      {"list is a directory", [](const Tree& t) { t.root.make_dir(t.at("lists/quorvine.bad")); },
       "Path/File access error"},
      {"work list is a directory",
       [](const Tree& t) { t.root.make_dir(t.at("work/quorvine.lst")); }, "Path/File access error"},
      {"new description is a directory",
       [](const Tree& t) { t.root.make_dir(t.at("work/zox_id.diz")); }, "Path/File access error"},
      {"list directory with a wildcard",
       [](const Tree& t) {
         t.root.write(t.at("work/quorvine.cfg"),
                      crlf_lines({"..\\upload", "..\\files", "..\\li*ts", "..\\logs\\q.log", "x"}));
       },
       "Bad file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    Tree tree(scratch);
    tree.configure();
    scratch.write("upload/FILE_ID.DIZ", "text ad\r\n");
    c.set_up(tree);
    if (!scratch.exists("lists/quorvine.bad")) scratch.write("lists/quorvine.bad", "ad\r\n");
    BinaryRun run = tree.run();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find(std::string("\r\n") + c.message + " in line 0"), std::string::npos)
        << run.output.substr(run.output.size() > 200 ? run.output.size() - 200 : 0);
  }
}

TEST(Hardening, UnreadableFilesAreAccessErrors) {
  for (const char* unreadable : {"work/quorvine.cfg", "lists/quorvine.bad"}) {
    SCOPED_TRACE(unreadable);
    ScratchDir scratch;
    Tree tree(scratch);
    tree.configure();
    scratch.write("lists/quorvine.bad", "ad\r\n");
    for (const char* d : {"", "work", "upload", "files", "lists", "logs"}) {
      ::chmod(scratch.path_of(d).c_str(), 0777);
    }
    ::chmod(scratch.path_of(unreadable).c_str(), 0);
    RunOptions options;
    options.unprivileged = true;
    BinaryRun run = tree.run(options);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("\r\nPath/File access error in line 0"), std::string::npos);
  }
}

TEST(Hardening, DescriptionThatCannotBeFetchedIsLeftAsItIs) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs to drop to another user";
  ScratchDir scratch;
  Tree tree(scratch);
  tree.configure();
  scratch.write("lists/quorvine.bad", "ad\r\n");
  scratch.write("upload/FILE_ID.DIZ", "text ad\r\n");
  scratch.write("files/FILE_ID.DIZ", "old target");
  for (const char* d : {"", "work", "upload", "files", "lists", "logs"}) {
    ::chmod(scratch.path_of(d).c_str(), 0777);
  }
  ::chmod(scratch.path_of("upload/FILE_ID.DIZ").c_str(), 0);  // listed, but unreadable
  RunOptions options;
  options.unprivileged = true;
  BinaryRun run = tree.run(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("upload/FILE_ID.DIZ"), "text ad\r\n");
  EXPECT_EQ(description_in(scratch, "files"), "<none>") << "deleted at the start as ever";
  EXPECT_EQ(tree.read("logs/quorvine.log"), "<none>") << "no record for it";
  EXPECT_EQ(scratch.names("work"), std::vector<std::string>{"quorvine.cfg"});
  EXPECT_NE(run.output.find("--> Reading In FILE_ID.DIZ and removing line feeds\r\n"
                            "QUORVINE finished on "),
            std::string::npos);
}

// A work list left by an earlier run that the listing can neither replace
// nor remove (a work directory the run may not write) names descriptions
// that may not be there any more: the run ends before it deletes anything.
TEST(Hardening, AStaleListThatCannotBeRemovedEndsTheRun) {
  ScratchDir scratch;
  Tree tree(scratch);
  tree.configure();
  scratch.write("lists/quorvine.bad", "ad\r\n");
  scratch.write("upload/FILE_ID.DIZ", "text ad\r\n");
  scratch.write("files/FILE_ID.DIZ", "old target");
  scratch.write("work/quorvine.lst", "FILE_ID.DIZ\r\n");
  for (const char* d : {"", "upload", "files", "lists", "logs"}) {
    ::chmod(scratch.path_of(d).c_str(), 0777);
  }
  ::chmod(scratch.path_of("work").c_str(), 0555);
  RunOptions options;
  options.unprivileged = true;
  BinaryRun run = tree.run(options);
  ::chmod(scratch.path_of("work").c_str(), 0755);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(report_address(run), "2F4A:0240") << run.output;
  EXPECT_EQ(tree.read("files/FILE_ID.DIZ"), "old target");
  EXPECT_EQ(tree.read("upload/FILE_ID.DIZ"), "text ad\r\n");
  EXPECT_EQ(tree.read("work/quorvine.lst"), "FILE_ID.DIZ\r\n");
}

// The set-up the package makes: the work, search, target and log
// directories set group ID and writable by a group that two BBS users
// share, each running with umask 022. What one's run leaves (a work list a
// failed run left, the log, the descriptions) the other's run can write.
TEST(Hardening, TwoMembersOfTheGroupTakeTurns) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to run as two other users";
  constexpr unsigned kGroup = 65533, kFirst = 65531, kSecond = 65532;
  ScratchDir root;
  Tree tree(root);
  tree.configure();
  ::chmod(root.path().c_str(), 0755);
  for (const char* dir : {"work", "upload", "files", "logs"}) {
    ASSERT_EQ(::chown(root.path_of(dir).c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(root.path_of(dir).c_str(), 02775), 0);
  }
  ::chmod(root.path_of("work/quorvine.cfg").c_str(), 0644);
  auto run_as = [&](unsigned user) {
    RunOptions options;
    options.unprivileged = true;
    options.user = user;
    options.groups = {kGroup};
    options.child_setup = [] { ::umask(022); };
    return tree.run(options);
  };
  // The first fails for want of a list, after writing its work list.
  BinaryRun first = run_as(kFirst);
  ASSERT_EQ(first.status, 255) << first.output;
  ASSERT_NE(root.read("work/quorvine.lst"), std::nullopt);
  root.write("lists/quorvine.bad", "Uploaded to The Night BBS\r\n");
  for (unsigned user : {kSecond, kFirst, kSecond}) {
    SCOPED_TRACE(user);
    root.write("upload/FILE_ID.DIZ", "Widget v1\r\nUploaded to The Night BBS\r\n");
    BinaryRun run = run_as(user);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(tree.read("upload/FILE_ID.DIZ").find("Night"), std::string::npos);
  }
  std::string log = tree.read("logs/quorvine.log");
  std::size_t records = 0;
  for (std::size_t at = log.find("-- File Processed"); at != std::string::npos;
       at = log.find("-- File Processed", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 3u) << log;
}

TEST(Hardening, GarbageInputsEndNormallyOrWithTheReport) {
  ScratchDir scratch;
  ::chmod(scratch.path().c_str(), 0777);
  std::mt19937 rng(1996);
  auto random_bytes = [&](std::size_t max) {
    std::string s(rng() % max, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 4 == 0 ? "\r\n ,\"\x1a\0"[rng() % 7] : rng());
    return s;
  };
  const char* good[] = {"..\\upload", "..\\files", "..\\lists", "..\\logs\\q.log", "x"};
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    std::string base = "g" + std::to_string(i);
    scratch.make_dir(base);
    Tree tree(scratch, base);
    std::string config;
    for (const char* entry : good)
      config += (rng() % 3 == 0 ? random_bytes(40) : entry) + std::string("\r\n");
    if (rng() % 4 == 0) config = random_bytes(300);
    scratch.write(tree.at("work/quorvine.cfg"), config);
    scratch.write(tree.at("lists/quorvine.bad"), random_bytes(600));
    scratch.write(tree.at("upload/FILE_ID.DIZ"), random_bytes(3000));
    for (const char* d : {"", "/work", "/upload", "/files", "/lists", "/logs"}) {
      ::chmod(scratch.path_of(base + d).c_str(), 0777);
    }
    RunOptions options;
    options.timeout_seconds = 20;
    options.unprivileged = true;
    BinaryRun run = tree.run(options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.status == 0 || run.status == 255) << run.status;
    if (run.status == 255) {
      EXPECT_NE(report_address(run), "");
    }
  }
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) want.push_back("g" + std::to_string(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(scratch.names(), want) << "nothing written beside the trees";
}

}  // namespace
}  // namespace quorvine
