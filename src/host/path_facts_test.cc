#include "host/path_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/scratch_dir.h"

namespace quorvine::host {
namespace {

// A path with either separator, written with '/', to compare paths of both
// hosts.
std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TEST(ProbePath, TellsWhatStandsAtAName) {
  test::ScratchDir dir;
  dir.write("file", "bytes");
  dir.make_dir("sub");
  struct Case {
    std::string path;
    Kind kind;
    std::string absolute;
  };
  const Case cases[] = {
      {dir.path_of("file"), Kind::kRegular, dir.path_of("file")},
      {dir.path_of("sub"), Kind::kDirectory, dir.path_of("sub")},
      {dir.path_of("sub/missing"), Kind::kMissing, dir.path_of("sub/missing")},
      {dir.path_of("missing/deeper"), Kind::kMissing, dir.path_of("missing/deeper")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathFacts facts = probe_path(c.path);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(slashes(facts.absolute), slashes(c.absolute));
  }
  PathFacts sub = probe_path(dir.path_of("sub"));
  EXPECT_TRUE(sub.readable);
  EXPECT_TRUE(sub.writable);
  EXPECT_EQ(probe_path(dir.path_of("sub/.")).identity, sub.identity);
  EXPECT_NE(probe_path(dir.path_of("file")).identity, sub.identity);
}

TEST(ProbePath, FollowsLinksAndKnowsFifosAndTheNullDevice) {
  test::ScratchDir dir;
  dir.make_dir("sub");
  dir.make_symlink("sub", "link");
  dir.make_fifo("fifo");
  struct Case {
    std::string path;
    Kind kind;
    std::string absolute;
  };
  const Case cases[] = {
      {dir.path_of("link"), Kind::kDirectory, dir.path_of("sub")},
      {dir.path_of("fifo"), Kind::kOther, dir.path_of("fifo")},
      {dir.path_of("link/../missing"), Kind::kMissing, dir.path_of("missing")},
      {"/dev/null", Kind::kNullDevice, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathFacts facts = probe_path(c.path);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.absolute, c.absolute);
  }
  EXPECT_EQ(probe_path(dir.path_of("link")).identity, probe_path(dir.path_of("sub")).identity);
}

TEST(ProbePath, AccessIsThatOfTheUser) {
  test::ScratchDir dir;
  dir.write("locked", "x");
  dir.make_dir("closed");
  ::chmod(dir.path_of("locked").c_str(), 0444);
  ::chmod(dir.path_of("closed").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  int status = test::run_unprivileged([&] {
    PathFacts locked = probe_path(dir.path_of("locked"));
    PathFacts closed = probe_path(dir.path_of("closed"));
    bool right = locked.readable && !locked.writable && closed.readable && !closed.writable;
    return right ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(ReadRegularFile, ReadsBoundedAndRefusesWhatIsNoFile) {
  test::ScratchDir dir;
  dir.write("list", "0123456789");
  dir.make_dir("sub");
  bool cut = true;
  std::error_code ec;
  EXPECT_EQ(read_regular_file(dir.path_of("list"), 100, cut, ec), "0123456789");
  EXPECT_FALSE(cut);
  EXPECT_EQ(read_regular_file(dir.path_of("list"), 4, cut, ec), "0123");
  EXPECT_TRUE(cut);
  EXPECT_EQ(read_regular_file(dir.path_of("sub"), 100, cut, ec), std::nullopt);
  EXPECT_EQ(ec, std::errc::is_a_directory);
  EXPECT_EQ(read_regular_file(dir.path_of("none"), 100, cut, ec), std::nullopt);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(ReadRegularFile, NeverWaitsOnAFifo) {
  test::ScratchDir dir;
  dir.make_fifo("fifo");
  bool cut = false;
  std::error_code ec;
  // A FIFO is not opened, so nothing waits for a writer.
  EXPECT_EQ(read_regular_file(dir.path_of("fifo"), 100, cut, ec), std::nullopt);
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace quorvine::host
