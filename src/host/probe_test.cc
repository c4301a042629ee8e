#include "host/probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch_dir.h"

namespace quorvine::host {
namespace {

TEST(ProbePath, TellsWhatStandsAtAName) {
  test::ScratchDir dir;
  dir.write("file", "bytes");
  dir.make_dir("sub");
  dir.make_symlink("sub", "link");
  dir.make_fifo("fifo");
  struct Case {
    std::string path;
    Kind kind;
    std::string absolute;
  };
  const Case cases[] = {
      {dir.path_of("file"), Kind::kRegular, dir.path_of("file")},
      {dir.path_of("sub"), Kind::kDirectory, dir.path_of("sub")},
      {dir.path_of("link"), Kind::kDirectory, dir.path_of("sub")},
      {dir.path_of("fifo"), Kind::kOther, dir.path_of("fifo")},
      {dir.path_of("link/../missing"), Kind::kMissing, dir.path_of("missing")},
      {dir.path_of("missing/deeper"), Kind::kMissing, dir.path_of("missing/deeper")},
      {"/dev/null", Kind::kNullDevice, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathFacts facts = probe_path(c.path);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.absolute, c.absolute);
  }
  EXPECT_EQ(probe_path(dir.path_of("link")).identity, probe_path(dir.path_of("sub")).identity);
  EXPECT_TRUE(probe_path(dir.path_of("sub")).writable);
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
  dir.make_fifo("fifo");
  bool cut = true;
  std::error_code ec;
  EXPECT_EQ(read_regular_file(dir.path_of("list"), 100, cut, ec), "0123456789");
  EXPECT_FALSE(cut);
  EXPECT_EQ(read_regular_file(dir.path_of("list"), 4, cut, ec), "0123");
  EXPECT_TRUE(cut);
  // A FIFO is not opened, so nothing waits for a writer.
  EXPECT_EQ(read_regular_file(dir.path_of("fifo"), 100, cut, ec), std::nullopt);
  EXPECT_TRUE(ec);
  EXPECT_EQ(read_regular_file(dir.path_of("none"), 100, cut, ec), std::nullopt);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace quorvine::host
