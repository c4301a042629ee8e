// What a call costs: a bulk call reads quorvine.cfg and the list once for
// all its archives and opens each archive once, on one thread and on
// several, and still cleans and logs the archives one by one; a call on one
// file starts no thread.
#include <gtest/gtest.h>

#include <fstream>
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
