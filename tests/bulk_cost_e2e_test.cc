// What a call costs: a bulk call reads quorvine.cfg and the list once for
// all its archives and opens each archive once, on one thread and on
// several, and still cleans and logs the archives one by one; each archive
// is asked for its status once and each of its bytes is read once; a call on
// one file starts no thread.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/hook_tree.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::HookTree;

// The lines of `trace` that open `name` (or a path ending in it) for
// reading.
int reads_of(const std::string& trace, const std::string& name) {
  std::ifstream in(trace);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("openat(") != std::string::npos &&
        (line.find("/" + name + "\", O_RDONLY") != std::string::npos ||
         line.find("\"" + name + "\", O_RDONLY") != std::string::npos) &&
        line.find(" = -1 ") == std::string::npos) {
      ++count;
    }
  }
  return count;
}

TEST(BulkCost, TheConfigurationTheListAndEachArchiveAreReadOnce) {
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  if (test::emulated({"x"}).size() != 1) {
    GTEST_SKIP() << "SKIPPED: under an emulator strace counts the emulator's own calls";
  }
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    HookTree tree;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
      names.push_back("u" + std::to_string(i) + ".zip");
      test::ZipSpec spec;
      spec.entries.push_back(
          {"FILE_ID.DIZ", "Tool " + std::to_string(i) + "\r\n" +
                              (i % 2 == 0 ? std::string(test::kAdLine) + "\r\n" : "")});
      test::write_zip_python(tree.incoming(names.back()), spec);
    }
    const std::string trace = tree.root.path_of("calls.trace");
    test::RunOptions traced;
    traced.args = {
        "-f", "-qq",       "-o",      trace, "-e",    "trace=openat", test::quorvine_binary(),
        "-C", tree.work(), "--quiet", "-j",  threads, "--archive"};
    traced.args.insert(traced.args.end(), names.begin(), names.end());
    traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    const BinaryRun run =
        test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // Each archive's record is in the log all the same.
    std::size_t records = 0;
    for (std::size_t at = tree.log().find("-- File Processed"); at != std::string::npos;
         at = tree.log().find("-- File Processed", at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, names.size());
    // quorvine.cfg: read once, and opened once more as the turnstile of the
    // work directory's lock, which every archive's turn after the first
    // takes through the handle kept.
    EXPECT_EQ(reads_of(trace, "quorvine.cfg"), 2);
    EXPECT_EQ(reads_of(trace, "quorvine.bad"), 1);
    for (const std::string& name : names) EXPECT_EQ(reads_of(trace, name), 1) << name;
  }
}

// A level-2 LHA archive (which no Debian tool writes) of two stored members,
// FILE_ID.DIZ and README.TXT, written by Python.
constexpr char kLhaWriter[] = R"(
import struct, sys
def crc16(b, c=0):
    for x in b:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
def member(name, data):
    ext = b'\x01' + name + struct.pack('<H', 5) + b'\x00\x00\x00' + struct.pack('<H', 0)
    h = bytearray(struct.pack('<H5sIIIBBHBH', 0, b'-lh0-', len(data), len(data), 981000000,
                              0x20, 2, crc16(data), ord('U'), len(name) + 3) + ext)
    struct.pack_into('<H', h, 0, len(h))
    struct.pack_into('<H', h, len(h) - 4, crc16(bytes(h)))
    return bytes(h) + data
open(sys.argv[1], 'wb').write(member(b'FILE_ID.DIZ', sys.argv[2].encode()) +
                              member(b'README.TXT', b'Read me first.\r\n') + b'\x00')
)";

// How often the traced call read each byte of each file and asked each
// open file for its status, from strace -y's lines of the calls on
// descriptors (each descriptor followed by its path): read, pread64, lseek
// and the status calls.
struct ReadCounts {
  std::map<std::string, std::vector<int>> reads;  // a count a byte, as far as read
  std::map<std::string, int> statuses;
};

ReadCounts read_counts(const std::string& trace) {
  static const std::regex call(R"re(^(?:[0-9]+ +)?(\w+)\([0-9]+<([^>]*)>, (.*) = (-?[0-9]+)$)re");
  static const std::regex pread_offset(R"re(, ([0-9]+)\)$)re");
  ReadCounts counts;
  std::map<std::string, std::uint64_t> position;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, call)) continue;
    const std::string name = m[1].str();
    const std::string path = m[2].str();
    const long long result = std::stoll(m[4].str());
    if (name == "fstat" || name == "fstat64" || name == "newfstatat" || name == "fstatat64" ||
        name == "statx") {
      ++counts.statuses[path];
    } else if (name == "lseek" && result >= 0) {
      position[path] = static_cast<std::uint64_t>(result);
    } else if ((name == "read" || name == "pread64") && result > 0) {
      std::uint64_t from = position[path];
      std::smatch offset;
      const std::string args = m[3].str();
      if (name == "pread64" && std::regex_search(args, offset, pread_offset)) {
        from = std::stoull(offset[1].str());
      } else {
        position[path] += static_cast<std::uint64_t>(result);
      }
      std::vector<int>& bytes = counts.reads[path];
      if (bytes.size() < from + result) bytes.resize(from + result);
      for (std::uint64_t at = from; at < from + result; ++at) ++bytes[at];
    }
  }
  return counts;
}

// A bulk call over a small ZIP, LHA and ARJ archive in which nothing is cut
// asks each archive for its status once and reads each of its bytes at
// most once: what the kind's recognition, the reader and libzip ask for
// again comes from what was read.
TEST(BulkCost, EachArchiveIsAskedForItsStatusOnceAndEachByteIsReadOnce) {
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  if (test::emulated({"x"}).size() != 1) {
    GTEST_SKIP() << "SKIPPED: under an emulator strace counts the emulator's own calls";
  }
  HookTree tree;
  const std::string description = "Super Tool v1.0\r\nThe best tool there is.\r\n";
  tree.root.write("src/FILE_ID.DIZ", description);
  tree.root.write("src/README.TXT", "Read me first.\r\n");
  const struct {
    const char* name;
    std::vector<std::string> maker;  // run in src/, the archive's path last
  } kinds[] = {
      {"up.zip", {"zip", "-q", "-X"}},
      {"up.lzh", {"python3", "-c", kLhaWriter, description}},
      {"up.arj", {"arj", "a", "-y"}},
  };
  std::vector<std::string> names;
  for (const auto& kind : kinds) {
    if (test::run_tool({"sh", "-c", "command -v " + kind.maker[0]}).status != 0) {
      std::cout << "SKIPPED: " << kind.name << " (" << kind.maker[0] << " missing)\n";
      continue;
    }
    std::vector<std::string> argv = kind.maker;
    const bool lha = kind.maker[0] == "python3";
    argv.insert(argv.begin() + (lha ? 3 : static_cast<long>(argv.size())),
                tree.incoming(kind.name));
    if (!lha) argv.insert(argv.end(), {"FILE_ID.DIZ", "README.TXT"});
    const test::BinaryRun made = test::run_tool(argv, tree.root.path_of("src"));
    if (made.status != 0) {
      ADD_FAILURE() << kind.name << " not made (" << kind.maker[0] << "): " << made.errors;
      continue;
    }
    names.push_back(kind.name);
  }
  if (names.empty()) GTEST_SKIP() << "SKIPPED: zip, python3 and arj missing";
  const std::string trace = tree.root.path_of("calls.trace");
  test::RunOptions traced;
  traced.args = {
      "-f", "-y",        "-qq",     "-o", trace, "-e",       "trace=%desc", test::quorvine_binary(),
      "-C", tree.work(), "--quiet", "-j", "1",   "--archive"};
  traced.args.insert(traced.args.end(), names.begin(), names.end());
  traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  const BinaryRun run = test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const ReadCounts counts = read_counts(trace);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Its description was found and read.
    EXPECT_NE(tree.log().find("--Archive " + name + ": FILE_ID.DIZ"), std::string::npos);
    const std::string path = tree.incoming(name);
    EXPECT_EQ(counts.statuses.count(path) ? counts.statuses.at(path) : 0, 1);
    ASSERT_TRUE(counts.reads.count(path));
    const std::vector<int>& bytes = counts.reads.at(path);
    std::size_t again = 0;
    for (const int n : bytes) again += n > 1 ? 1 : 0;
    EXPECT_EQ(again, 0u) << "bytes read more than once, of " << bytes.size();
  }
}

// With TZ unset the zone is the one /etc/localtime holds (here one of
// +05:30, bound over it in a mount namespace of the call's own): the log's
// stamps are in it, and the file is read once for the whole call, not looked
// at again for each entry's time libzip converts.
TEST(BulkCost, TheLocalZoneIsReadOnceAndStampsTheLog) {
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  const std::string zone = "/usr/share/zoneinfo/Asia/Kolkata";
  if (!std::ifstream(zone)) GTEST_SKIP() << "SKIPPED: no " << zone;
  test::RunOptions probe;
  probe.args = {
      "-m",      "--propagation",
      "private", "sh",
      "-c",      "mount --bind " + zone + " /etc/localtime && strace -qq -o /dev/null true"};
  if (test::run_binary("/usr/bin/unshare", "/", probe).status != 0) {
    GTEST_SKIP() << "SKIPPED: no mount namespace (unshare -m) or no strace here";
  }
  if (test::emulated({"x"}).size() != 1) {
    GTEST_SKIP() << "SKIPPED: under an emulator strace counts the emulator's own calls";
  }
  HookTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    names.push_back("u" + std::to_string(i) + ".zip");
    test::ZipSpec spec;
    spec.entries.push_back({"FILE_ID.DIZ", "Tool " + std::to_string(i) + "\r\n"});
    spec.entries.push_back({"README.TXT", "Read me first.\r\n"});
    test::write_zip_python(tree.incoming(names.back()), spec);
  }
  std::string call = "strace -f -qq -o ../zone.trace -e trace=%file " + test::quorvine_binary() +
                     " -C " + tree.work() + " --quiet --archive";
  for (const std::string& name : names) call += " " + name;
  test::RunOptions in_zone;  // no TZ in its environment
  in_zone.args = {"-m",
                  "--propagation",
                  "private",
                  "sh",
                  "-c",
                  "mount --bind " + zone +
                      " /etc/localtime && date '+%H:%M %m-%d-%Y' > ../before && " + call +
                      " && date '+%H:%M %m-%d-%Y' > ../after"};
  in_zone.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  const BinaryRun run =
      test::run_binary("/usr/bin/unshare", tree.root.path_of("incoming"), in_zone);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string before = tree.root.read("before").value_or("?").substr(0, 16);
  const std::string after = tree.root.read("after").value_or("?").substr(0, 16);
  static const std::regex stamp(
      "-- File Processed on (\\d\\d:\\d\\d):\\d\\d (\\d\\d-\\d\\d-\\d{4})");
  const std::string log = tree.log();
  int stamps = 0;
  for (std::sregex_iterator at(log.begin(), log.end(), stamp), end; at != end; ++at) {
    const std::string minute = (*at)[1].str() + " " + (*at)[2].str();
    EXPECT_TRUE(minute == before || minute == after) << minute << " not " << before;
    ++stamps;
  }
  EXPECT_EQ(stamps, static_cast<int>(names.size()));
  std::ifstream in(tree.root.path_of("zone.trace"));
  int looks = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"/etc/localtime\"") != std::string::npos) ++looks;
  }
  EXPECT_LE(looks, 2) << "/etc/localtime looked at for every conversion";
}

// The hook's call on one upload, and the preview of one file, start no
// thread (the threads' start-up is not paid where nothing runs beside).
TEST(BulkCost, ACallOnOneFileStartsNoThread) {
  if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "SKIPPED: strace missing or not allowed";
  }
  if (test::emulated({"x"}).size() != 1) {
    GTEST_SKIP() << "SKIPPED: under an emulator strace counts the emulator's own calls";
  }
  HookTree tree;
  test::ZipSpec spec;
  spec.entries.push_back({"FILE_ID.DIZ", "Tool\r\n" + std::string(test::kAdLine) + "\r\n"});
  test::write_zip_python(tree.incoming("one.zip"), spec);
  const std::string trace = tree.root.path_of("calls.trace");
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"-C", tree.work(), "--quiet", "--archive", "one.zip"},
        std::vector<std::string>{"-C", tree.work(), "--preview", "one.zip"},
        std::vector<std::string>{"-C", tree.work(), "-j", "8", "--preview", "one.zip"}}) {
    SCOPED_TRACE(call[call.size() - 2]);
    test::RunOptions traced;
    traced.args = {"-f", "-qq", "-o", trace, "-e", "trace=clone,clone3", test::quorvine_binary()};
    traced.args.insert(traced.args.end(), call.begin(), call.end());
    traced.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    const BinaryRun run =
        test::run_binary("/usr/bin/strace", tree.root.path_of("incoming"), traced);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(tree.root.read("calls.trace").value_or("?"), "");
  }
}

}  // namespace
}  // namespace quorvine
