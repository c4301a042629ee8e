#include "store/ordered_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvine::store {
namespace {

using host::File;
using host::FileStatus;

// What a walk reports, in its order: each file's path and bytes, each
// trouble's path.
std::vector<std::string> findings(const std::string& root, unsigned threads) {
  std::vector<std::string> out;
  const std::thread::id caller = std::this_thread::get_id();
  OrderedWalkCalls<std::string> calls;
  calls.wanted = [](std::string_view name) { return name != "skip.me"; };
  calls.found = [&](const std::string& path, File& file, const FileStatus&, std::error_code ec) {
    std::string bytes(64, '\0');
    if (file.is_open()) bytes.resize(file.read(bytes.data(), bytes.size(), ec));
    return path.substr(root.size()) + "=" + (file.is_open() ? bytes : "not open");
  };
  calls.trouble = [&](const std::string& path, std::error_code) {
    return "trouble " + path.substr(root.size());
  };
  calls.deliver = [&](std::string& finding) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    out.push_back(finding);
  };
  std::error_code ec;
  EXPECT_TRUE(walk_tree_ordered(root, threads, calls, ec));
  return out;
}

// Files in the root and deep below, empty folders, links and a FIFO (never
// followed, never opened), many folders of many sizes: the same findings in
// the same order on every number of threads, and walk_tree's order on one.
TEST(OrderedWalk, FindsWhatTheWalkFindsInItsOrder) {
  test::ScratchDir dir;
  dir.write("area/FILE_ID.DIZ", "root");
  dir.write("area/skip.me", "unwanted");
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < a % 5; ++b) {
      dir.write("area/" + std::to_string(a) + "/" + std::to_string(b) + "/FILE_ID.DIZ",
                std::to_string(a * 10 + b));
    }
    dir.write("area/" + std::to_string(a) + "/z.diz", "z" + std::to_string(a));
  }
  dir.make_dir("area/empty/deeper");
  dir.write("outside/FILE_ID.DIZ", "never");
  dir.make_symlink("../outside", "area/5/link");
  dir.make_symlink("..", "area/3/up");
  dir.make_fifo("area/7/fifo");

  std::vector<std::string> sequential;
  TreeWalkCalls calls;
  calls.wanted = [](std::string_view name) { return name != "skip.me"; };
  calls.found = [&](const std::string& path, File& file, const FileStatus&, std::error_code ec) {
    std::string bytes(64, '\0');
    if (file.is_open()) bytes.resize(file.read(bytes.data(), bytes.size(), ec));
    sequential.push_back(path.substr(dir.path_of("area").size()) + "=" + bytes);
  };
  std::error_code ec;
  ASSERT_TRUE(walk_tree(dir.path_of("area"), calls, ec));
  ASSERT_EQ(sequential.size(), 1u + 21u + 12u);

  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(findings(dir.path_of("area"), threads), sequential);
  }
}

TEST(OrderedWalk, ARootThatIsNoDirectoryIsRefused) {
  test::ScratchDir dir;
  dir.write("file", "x");
  for (unsigned threads : {1u, 4u}) {
    OrderedWalkCalls<int> calls;
    calls.wanted = [](std::string_view) { return true; };
    calls.found = [](const std::string&, File&, const FileStatus&, std::error_code) { return 1; };
    calls.trouble = [](const std::string&, std::error_code) { return 2; };
    int delivered = 0;
    calls.deliver = [&](int&) { ++delivered; };
    std::error_code ec;
    EXPECT_FALSE(walk_tree_ordered(dir.path_of("file"), threads, calls, ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(walk_tree_ordered(dir.path_of("missing"), threads, calls, ec));
    EXPECT_EQ(delivered, 0);
  }
}

}  // namespace
}  // namespace quorvine::store
