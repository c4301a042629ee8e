// The built binary against what an uploader or a busy multi-node board can
// throw at it: planted links and decoys, huge and sparse descriptions, stale
// work files, end marks inside uploads, a log shared by several nodes, two
// runs in one work directory, inputs that never end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/lock.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::RunOptions;
using test::ScratchDir;
using Names = std::vector<std::string>;

std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

const std::string kAd = "  Uploaded to The Rusty Anchor BBS";
const std::string kUpload = crlf({"Widget Designer v2.1", kAd, "Design widgets of any size."});
const std::string kCleaned = crlf({"Widget Designer v2.1 Design widgets of any", "size. "});

// One node of a board below `base`: work/ (current directory), upload/,
// files/, lists/; the log at `log` (relative to the scratch root).
struct Node {
  Node(const ScratchDir& root, const std::string& base,
       const std::string& log = "logs/quorvine.log")
      : root(root), base(base) {
    for (const char* d : {"work", "upload", "files", "lists"}) root.make_dir(at(d));
    const std::string log_dir = std::filesystem::path(log).parent_path().string();
    if (!root.exists(log_dir)) root.make_dir(log_dir);
    config(root.path_of(log));
    root.write(at("lists/quorvine.bad"), crlf({kAd}));
  }
  std::string at(const std::string& relative) const { return base + "/" + relative; }
  void config(const std::string& log_path) const {
    root.write(at("work/quorvine.cfg"), crlf({root.path_of(at("upload")), root.path_of(at("files")),
                                              root.path_of(at("lists")), log_path, "x"}));
  }
  BinaryRun run(RunOptions options = {}) const {
    options.environment.push_back("QUORVINE_LOCK_WAIT=60");
    return test::run_binary(test::quorvine_binary(), root.path_of(at("work")), options);
  }
  std::string read(const std::string& relative) const {
    return root.read(at(relative)).value_or("<none>");
  }
  const ScratchDir& root;
  std::string base;
};

// The records of a log, checked for their shape: every record is whole.
std::vector<std::string> records_of(const std::string& log) {
  static const std::regex record(
      "\r\n-- File Processed on \\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}\r\n--Old DIZ\r\n"
      "([^\x1a]*?)\r\n--New DIZ\r\n((?:[^\r\n]*\r\n)*?)(?=\r\n-- File Processed|$)");
  std::vector<std::string> found;
  std::string rest = log;
  std::smatch m;
  while (std::regex_search(rest, m, record, std::regex_constants::match_continuous)) {
    found.push_back(m[1].str() + "|" + m[2].str());
    rest = m.suffix();
  }
  if (!rest.empty()) found.push_back("<torn: " + rest.substr(0, 80) + ">");
  return found;
}

TEST(HostileE2e, ALinkAtTheNewFileIsReplacedNotWrittenThrough) {
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symlink");
    ScratchDir root;
    Node node(root, "n");
    root.write("logs/quorvine.log", "earlier records\r\n");
    root.write("n/upload/FILE_ID.DIZ", kUpload);
    const std::string log = root.path_of("logs/quorvine.log");
    if (hard) {
      ASSERT_EQ(::link(log.c_str(), root.path_of("n/work/zox_id.diz").c_str()), 0);
    } else {
      root.make_symlink(log, "n/work/zox_id.diz");
    }
    ASSERT_EQ(node.run().status, 0);
    const std::string after = root.read("logs/quorvine.log").value_or("");
    EXPECT_TRUE(after.starts_with("earlier records\r\n")) << after;
    EXPECT_EQ(records_of(after.substr(17)).size(), 1u) << after;
    EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kCleaned);
  }
}

// A sparse upload of 2 GiB or of 4 GiB and a little is refused as too long:
// nothing is published, the log does not grow, no huge work copy is made.
TEST(HostileE2e, HugeSparseDescriptionsAreRefusedWhole) {
  for (std::uint64_t size : {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 42}) {
    SCOPED_TRACE(size);
    ScratchDir root;
    Node node(root, "n");
    root.write("n/upload/FILE_ID.DIZ", kUpload);
    std::error_code ec;
    std::filesystem::resize_file(root.path_of("n/upload/FILE_ID.DIZ"), size, ec);
    if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
    const BinaryRun run = node.run();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("Illegal function call"), std::string::npos) << run.output;
    EXPECT_EQ(std::filesystem::file_size(root.path_of("n/upload/FILE_ID.DIZ")), size);
    EXPECT_FALSE(root.exists("logs/quorvine.log"));
    for (const std::string& name : root.names("n/work")) {
      EXPECT_LE(std::filesystem::file_size(root.path_of("n/work/" + name)), 65536u) << name;
    }
  }
}

// Decoys named like the description (a directory, a symlink) do not hide the
// real one; every regular case variant is cleaned and written back to itself.
TEST(HostileE2e, DecoysDoNotHideTheDescriptionAndEveryVariantIsCleaned) {
  ScratchDir root;
  Node node(root, "n");
  root.write("n/upload/FILE_ID.DIZ", kUpload);
  root.make_dir("n/upload/file_id.diz");
  root.write("secret", "secret\r\n");
  root.make_symlink(root.path_of("secret"), "n/upload/File_id.diz");
  ASSERT_EQ(node.run().status, 0);
  EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kCleaned);
  EXPECT_EQ(node.read("files/file_id.diz"), kCleaned);
  EXPECT_EQ(records_of(root.read("logs/quorvine.log").value_or("")).size(), 1u);

  ScratchDir three;
  Node variants(three, "n");
  const char* names[] = {"FILE_ID.DIZ", "File_Id.Diz", "file_id.diz"};
  for (const char* name : names)
    three.write(std::string("n/upload/") + name, name + ("\r\n" + kAd));
  ASSERT_EQ(variants.run().status, 0);
  for (const char* name : names) {
    EXPECT_EQ(variants.read(std::string("upload/") + name), std::string(name) + " \r\n") << name;
  }
  EXPECT_EQ(records_of(three.read("logs/quorvine.log").value_or("")).size(), 3u);
}

// Case variants of the work copy left by an earlier unzip: the run cleans
// the upload, not the stale text.
TEST(HostileE2e, StaleWorkCopiesAreNeverPublished) {
  ScratchDir root;
  Node node(root, "n");
  root.write("n/upload/FILE_ID.DIZ", kUpload);
  root.write("n/work/FILE_ID.DIZ", "stale upper\r\n");
  root.write("n/work/file_id.diz", "stale lower\r\n");
  ASSERT_EQ(node.run().status, 0);
  EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kCleaned);
  const std::vector<std::string> records = records_of(root.read("logs/quorvine.log").value_or(""));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], kUpload + "|" + kCleaned);
  EXPECT_EQ(root.names("n/work"), Names{"quorvine.cfg"});
}

// A log path that names a work file copies that file once, not until the
// disk is full.
TEST(HostileE2e, ALogNamingAWorkFileEnds) {
  for (const char* log : {"zox_id.diz", "file_id.old"}) {
    SCOPED_TRACE(log);
    ScratchDir root;
    Node node(root, "n");
    node.config(log);
    root.write("n/upload/FILE_ID.DIZ", kUpload);
    RunOptions options;
    options.timeout_seconds = 20;
    options.child_setup = [] {
      rlimit limit{64 << 20, 64 << 20};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const BinaryRun run = node.run(options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_LT(node.read("upload/FILE_ID.DIZ").size(), 4096u);
  }
}

// Several nodes with their own work and upload directories share one log:
// every record stays whole.
TEST(HostileE2e, ConcurrentNodesKeepTheSharedLogWhole) {
  ScratchDir root;
  constexpr int kNodes = 8;
  constexpr int kRuns = 6;
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < kNodes; ++i)
    nodes.push_back(std::make_unique<Node>(root, "n" + std::to_string(i)));
  std::vector<std::thread> threads;
  std::vector<int> failures(kNodes, 0);
  for (int i = 0; i < kNodes; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRuns; ++r) {
        root.write(nodes[i]->at("upload/FILE_ID.DIZ"),
                   crlf({"node " + std::to_string(i) + " run " + std::to_string(r), kAd}));
        if (nodes[i]->run().status != 0) ++failures[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kNodes; ++i) EXPECT_EQ(failures[i], 0) << i;
  const std::vector<std::string> records = records_of(root.read("logs/quorvine.log").value_or(""));
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kNodes * kRuns));
  for (const std::string& record : records) {
    static const std::regex whole("node (\\d) run (\\d)\r\n" + kAd +
                                  "\r\n\\|node \\1 run \\2 \r\n");
    EXPECT_TRUE(std::regex_match(record, whole)) << record;
  }
}

// A second run in the same work directory waits for the first, saying so
// once, and gives up with "Permission denied" when it takes too long.
TEST(HostileE2e, ASecondRunInTheWorkDirectoryWaitsThenGivesUp) {
  ScratchDir root;
  Node node(root, "n");
  root.write("n/upload/FILE_ID.DIZ", kUpload);
  std::error_code ec;
  host::HeldLock held = host::HeldLock::try_lock_directory(root.path_of("n/work"), ec);
  ASSERT_TRUE(held.held()) << ec.message();
  RunOptions options;
  options.environment.push_back("QUORVINE_LOCK_WAIT=1");
  BinaryRun run = test::run_binary(test::quorvine_binary(), root.path_of("n/work"), options);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
  std::size_t waits = 0;
  for (std::size_t at = 0; (at = run.output.find("Waiting", at)) != std::string::npos; ++at)
    ++waits;
  EXPECT_EQ(waits, 1u) << run.output;
  EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kUpload);

  // Released while the second run waits: it goes on and cleans.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    held = host::HeldLock();
  });
  run = node.run();
  release.join();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kCleaned);
}

// A byte 26 inside an upload stops its copy into the log, so the next record
// starts after this one instead of inside it.
TEST(HostileE2e, AnEndMarkInAnUploadKeepsTheLogWhole) {
  ScratchDir root;
  Node node(root, "n");
  const std::string upload =
      "first\x1a"
      "AFTER THE MARK " +
      std::string(200, 'y') + "\r\n";
  root.write("n/upload/FILE_ID.DIZ", upload);
  ASSERT_EQ(node.run().status, 0);
  const std::string published = node.read("upload/FILE_ID.DIZ");
  EXPECT_NE(published.find("AFTER THE MARK"), std::string::npos)
      << "the description keeps every byte";
  root.write("n/upload/FILE_ID.DIZ", crlf({"second"}));
  ASSERT_EQ(node.run().status, 0);
  const std::string log = root.read("logs/quorvine.log").value_or("");
  EXPECT_EQ(log.find("AFTER THE MARK"), std::string::npos);
  EXPECT_EQ(log.find('\x1a'), std::string::npos);
  std::size_t heads = 0;
  for (std::size_t at = 0; (at = log.find("--New DIZ", at)) != std::string::npos; ++at) ++heads;
  EXPECT_EQ(heads, 2u) << log;
  EXPECT_NE(log.find("--Old DIZ\r\nfirst\r\n--New DIZ\r\nfirst\r\n"), std::string::npos) << log;
}

// When the work list cannot be written, the stale one of an earlier run is
// not processed: the run ends at the list's open.
TEST(HostileE2e, AWorkListThatCannotBeWrittenIsNotReplacedByAStaleOne) {
  ScratchDir root;
  Node node(root, "n");
  root.write("n/upload/FILE_ID.DIZ", kUpload);
  root.write("n/files/FILE_ID.DIZ", "target\r\n");
  root.write("n/work/quorvine.lst", "STALE.DIZ\r\n");
  RunOptions options;
  options.child_setup = [] {
    // The screen goes to the null device, where the limit does not apply.
    const int null_device = ::open("/dev/null", O_WRONLY);
    ::dup2(null_device, 1);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const BinaryRun run = node.run(options);
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(root.exists("n/work/quorvine.lst"));
}

// The configuration and the list are read only from regular files (or the
// null device): a link to a device that never ends is an access error.
TEST(HostileE2e, InputsThatNeverEndAreRefused) {
  for (const char* which : {"n/work/quorvine.cfg", "n/lists/quorvine.bad"}) {
    SCOPED_TRACE(which);
    ScratchDir root;
    Node node(root, "n");
    std::filesystem::remove(root.path_of(which));
    root.make_symlink("/dev/zero", which);
    RunOptions options;
    options.timeout_seconds = 20;
    const BinaryRun run = node.run(options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("Path/File access error"), std::string::npos) << run.output;
  }
}

// A replaced description keeps its owner and group when the run may set
// them, so a board running as another user can still rewrite it.
TEST(HostileE2e, ReplacedDescriptionsKeepTheirOwner) {
  if (!test::running_as_root()) GTEST_SKIP() << "only root can give files away";
  ScratchDir root;
  Node node(root, "n");
  root.write("n/upload/FILE_ID.DIZ", kUpload);
  root.write("n/files/FILE_ID.DIZ", "old\r\n");
  ASSERT_EQ(::chown(root.path_of("n/upload/FILE_ID.DIZ").c_str(), 65534, 65534), 0);
  ASSERT_EQ(node.run().status, 0);
  struct stat st;
  ASSERT_EQ(::stat(root.path_of("n/upload/FILE_ID.DIZ").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(node.read("upload/FILE_ID.DIZ"), kCleaned);
}

// Memory that runs out is reported as a run reports a failure, whatever the
// command: a list of 64 MB cannot be prepared in 150 MB of address space.
TEST(HostileE2e, MemoryRunningOutIsReportedByEveryCommand) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
#endif
  // qemu-user takes an address-space limit the program sets for itself and
  // never applies it.
  if (!test::emulated({}).empty()) GTEST_SKIP() << "an emulator ignores RLIMIT_AS";
  ScratchDir scratch;
  Node node(scratch, "node");
  std::string list;
  for (int i = 0; list.size() < 60'000'000; ++i) list += "ad" + std::to_string(i) + "\r\n";
  scratch.write(node.at("lists/quorvine.bad"), list);
  scratch.write(node.at("upload/FILE_ID.DIZ"), kUpload);
  for (const char* command : {"--preview", "--check"}) {
    SCOPED_TRACE(command);
    RunOptions options;
    options.args = {command};
    options.child_setup = [] {
      const rlimit limit{150u << 20, 150u << 20};
      ::setrlimit(RLIMIT_AS, &limit);
    };
    const BinaryRun run = node.run(options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 255) << run.errors;
    EXPECT_TRUE(run.output.ends_with(
        "\r\nOut of string space in line 0 of module QUORVI5S at address 2F4A:0010\r\n"))
        << run.output;
  }
}

}  // namespace
}  // namespace quorvine
