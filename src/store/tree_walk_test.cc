#include "store/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvine::store {
// The host's primitives, which these tests set the scene with.
using namespace host;  // NOLINT(google-build-using-namespace)
namespace {

struct Walked {
  bool ok = false;
  std::vector<std::string> found;
  std::vector<std::string> trouble;
};

Walked walk(const std::string& root) {
  Walked out;
  TreeWalkCalls calls;
  calls.wanted = [](std::string_view name) {
    return name == "FILE_ID.DIZ" || name == "file_id.diz";
  };
  // Below the root, with '/' for the host's separator.
  auto below = [&](std::string path) {
    path.erase(0, root.size());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  calls.found = [&](const std::string& path, File& file, const FileStatus& status,
                    std::error_code ec) {
    std::string bytes(64, '\0');
    if (file.is_open()) {
      bytes.resize(file.read(bytes.data(), bytes.size(), ec));
      // The status given is the open file's.
      EXPECT_EQ(status.identity, file.status().identity) << path;
      EXPECT_EQ(status.size, bytes.size()) << path;
    }
    out.found.push_back(below(path) + (file.is_open() ? "=" + bytes : " " + ec.message()));
  };
  calls.trouble = [&](const std::string& path, std::error_code) {
    out.trouble.push_back(below(path));
  };
  std::error_code ec;
  out.ok = walk_tree(root, calls, ec);
  return out;
}

TEST(WalkTree, FindsTheWantedRegularFilesInNameOrder) {
  test::ScratchDir dir;
  dir.write("area/b/FILE_ID.DIZ", "1");
  dir.write("area/a/deep/er/file_id.diz", "2");
  dir.write("area/FILE_ID.DIZ", "3");
  dir.write("area/a/README", "not wanted");
  dir.make_dir("area/empty");
  Walked out = walk(dir.path_of("area"));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.found, (std::vector<std::string>{"/FILE_ID.DIZ=3", "/a/deep/er/file_id.diz=2",
                                                 "/b/FILE_ID.DIZ=1"}));
  EXPECT_TRUE(out.trouble.empty());
  // A trailing separator on the root changes no path.
  EXPECT_EQ(walk(dir.path_of("area/")).found.size(), 3u);
}

TEST(WalkTree, FollowsNoLinkAndOpensNoFifo) {
  test::ScratchDir dir;
  dir.write("area/b/FILE_ID.DIZ", "1");
  dir.write("area/FILE_ID.DIZ", "3");
  dir.write("outside/FILE_ID.DIZ", "never reached");
  dir.make_symlink("../outside", "area/link-to-dir");
  dir.make_symlink("../outside/FILE_ID.DIZ", "area/c/FILE_ID.DIZ");
  dir.make_symlink("..", "area/b/loop");
  dir.make_symlink("loop2", "area/b/loop1");
  dir.make_symlink("loop1", "area/b/loop2");
  dir.make_fifo("area/a/FILE_ID.DIZ");
  Walked out = walk(dir.path_of("area"));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.found, (std::vector<std::string>{"/FILE_ID.DIZ=3", "/b/FILE_ID.DIZ=1"}));
  EXPECT_TRUE(out.trouble.empty());
}

// The files of a directory are opened inside the directory the walk has
// open: a directory swapped for a link to elsewhere after it was listed
// gives its own files, never the link's.
TEST(WalkTree, ADirectorySwappedForALinkMidWalkIsNotFollowed) {
  test::ScratchDir dir;
  dir.write("area/b/1", "first");
  dir.write("area/b/2", "own");
  dir.write("outside/2", "outside");
  std::vector<std::string> found;
  TreeWalkCalls calls;
  calls.wanted = [](std::string_view) { return true; };
  calls.found = [&](const std::string& path, File& file, const FileStatus&, std::error_code ec) {
    std::string bytes(16, '\0');
    if (file.is_open()) bytes.resize(file.read(bytes.data(), bytes.size(), ec));
    found.push_back(path.substr(path.size() - 1) + "=" + bytes);
    if (found.size() == 1) {
      std::filesystem::rename(dir.path_of("area/b"), dir.path_of("area/moved"));
      dir.make_symlink("../outside", "area/b");
    }
  };
  std::error_code ec;
  ASSERT_TRUE(walk_tree(dir.path_of("area"), calls, ec));
  EXPECT_EQ(found, (std::vector<std::string>{"1=first", "2=own"}));
}

// A directory that is a link by the time the walk opens it was no
// directory of the tree: passed over, as a link in the listing is, not
// trouble.
TEST(WalkTree, ADirectoryThatBecameALinkAfterTheListingIsPassedOver) {
  test::ScratchDir dir;
  dir.write("area/a", "first");
  dir.write("area/b/2", "own");
  dir.write("outside/2", "outside");
  std::vector<std::string> found;
  std::vector<std::string> trouble;
  TreeWalkCalls calls;
  calls.wanted = [](std::string_view) { return true; };
  calls.found = [&](const std::string& path, File&, const FileStatus&, std::error_code) {
    found.push_back(path.substr(path.size() - 1));
    if (found.size() == 1) {
      std::filesystem::rename(dir.path_of("area/b"), dir.path_of("area/moved"));
      dir.make_symlink("../outside", "area/b");
    }
  };
  calls.trouble = [&](const std::string& path, std::error_code) { trouble.push_back(path); };
  std::error_code ec;
  ASSERT_TRUE(walk_tree(dir.path_of("area"), calls, ec));
  EXPECT_EQ(found, (std::vector<std::string>{"a"}));
  EXPECT_EQ(trouble, std::vector<std::string>{});
}

int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// What a call throws ends the walk with every directory closed.
TEST(WalkTree, ACallThatThrowsLeavesNoDirectoryOpen) {
  test::ScratchDir dir;
  dir.write("area/a/b/c/FILE_ID.DIZ", "deep");
  TreeWalkCalls calls;
  calls.wanted = [](std::string_view) { return true; };
  calls.found = [](const std::string&, File&, const FileStatus&, std::error_code) {
    throw std::runtime_error("stop");
  };
  const int before = open_descriptors();
  std::error_code ec;
  EXPECT_THROW(walk_tree(dir.path_of("area"), calls, ec), std::runtime_error);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(WalkTree, ARootThatIsNoDirectoryIsRefused) {
  test::ScratchDir dir;
  dir.write("file", "x");
  EXPECT_FALSE(walk(dir.path_of("file")).ok);
  EXPECT_FALSE(walk(dir.path_of("missing")).ok);
}

TEST(WalkTree, ARootThatIsAFifoIsRefusedWithoutWaiting) {
  test::ScratchDir dir;
  dir.make_fifo("fifo");
  EXPECT_FALSE(walk(dir.path_of("fifo")).ok);
}

TEST(WalkTree, AnUnreadableDirectoryIsTroubleAndTheRestIsWalked) {
  test::ScratchDir dir;
  dir.write("area/closed/FILE_ID.DIZ", "hidden");
  dir.write("area/open/FILE_ID.DIZ", "seen");
  ::chmod(dir.path_of("area/closed").c_str(), 0);
  ::chmod(dir.path().c_str(), 0755);
  int status = test::run_unprivileged([&] {
    Walked out = walk(dir.path_of("area"));
    bool right = out.ok && out.found == std::vector<std::string>{"/open/FILE_ID.DIZ=seen"} &&
                 out.trouble == std::vector<std::string>{"/closed"};
    return right ? 0 : 1;
  });
  ::chmod(dir.path_of("area/closed").c_str(), 0755);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quorvine::store
