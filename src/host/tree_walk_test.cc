#include "host/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvine::host {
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
  calls.found = [&](const std::string& path) { out.found.push_back(below(path)); };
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
  EXPECT_EQ(out.found,
            (std::vector<std::string>{"/FILE_ID.DIZ", "/a/deep/er/file_id.diz", "/b/FILE_ID.DIZ"}));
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
  EXPECT_EQ(out.found, (std::vector<std::string>{"/FILE_ID.DIZ", "/b/FILE_ID.DIZ"}));
  EXPECT_TRUE(out.trouble.empty());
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
    bool right = out.ok && out.found == std::vector<std::string>{"/open/FILE_ID.DIZ"} &&
                 out.trouble == std::vector<std::string>{"/closed"};
    return right ? 0 : 1;
  });
  ::chmod(dir.path_of("area/closed").c_str(), 0755);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quorvine::host
