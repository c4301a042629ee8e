// Each failure branch of the replacement, its batch and the sweep, driven by
// a disk that fails one chosen call: what the caller is told, and what is
// left on the disk.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "store/replacement.h"
#include "support/faulty_disk.h"
#include "support/scratch_dir.h"

namespace quorvine::store {
namespace {

using host::DiskOp;
using Names = std::vector<std::string>;
using Result = ReplacementBatch::Result;

const std::error_code kRefused = std::make_error_code(std::errc::io_error);

// The names in `directory` of `dir` of a replacement's temporary form.
Names temporaries(const test::ScratchDir& dir, const std::string& directory) {
  Names found;
  for (const std::string& name : dir.names(directory)) {
    if (is_temporary_name(name)) found.push_back(name);
  }
  return found;
}

// One replacement of dest/a ("old" by "new") through a batch of its own.
TEST(ReplacementBatchFaults, EachFailedCallIsTheOutcomeAndLeavesNoTemporary) {
  struct Case {
    const char* what;
    DiskOp op;
    int count;
    bool added;            // the replacement reached the batch
    Result result;         // what commit() says of it
    const char* standing;  // what dest/a holds afterwards
  };
  const Case cases[] = {
      {"nothing fails", DiskOp::kCreate, 0, true, Result::kReplaced, "new"},
      {"the new file cannot be made", DiskOp::kCreate, 1, false, Result::kFailed, "old"},
      {"its bytes cannot be written", DiskOp::kWrite, 1, false, Result::kFailed, "old"},
      {"its bytes cannot be forced", DiskOp::kSyncFiles, 1, true, Result::kFailed, "old"},
      {"it cannot take the name", DiskOp::kRename, 1, true, Result::kFailed, "old"},
      // The rename is done, the directory's entry not forced: the new file
      // has the name, and the outcome says what was not done.
      {"the directory cannot be forced", DiskOp::kSyncDirectory, 1, true, Result::kReplacedUnforced,
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.write("dest/a", "old");
    test::FaultyDisk disk(c.op, c.count, kRefused);
    ReplacementBatch batch(disk);
    std::error_code ec;
    Replacement replacement = Replacement::begin(disk, dir.path_of("dest"), "a", ec, true);
    if (replacement.is_open()) replacement.write("new", 3, ec);
    if (!ec) batch.add(std::move(replacement), host::status_no_follow(dir.path_of("dest/a")), ec);
    replacement = Replacement();
    EXPECT_EQ(!ec, c.added) << ec.message();
    if (c.added) {
      const std::vector<ReplacementBatch::Outcome> outcomes = batch.commit();
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].result, c.result);
      EXPECT_EQ(outcomes[0].error, c.result == Result::kReplaced ? std::error_code() : kRefused);
    } else {
      EXPECT_EQ(ec, kRefused);
    }
    EXPECT_EQ(c.count == 0, !disk.failed());
    EXPECT_EQ(dir.read("dest/a"), c.standing);
    EXPECT_EQ(temporaries(dir, "dest"), Names{});
  }
}

// A replacement alone, as the run's steps make theirs.
TEST(ReplacementFaults, AFailedCommitLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    DiskOp op;
    const char* standing;
  };
  const Case cases[] = {
      {"its bytes cannot be forced", DiskOp::kSyncFiles, "old"},
      {"it cannot take the name", DiskOp::kRename, "old"},
      {"the directory cannot be forced", DiskOp::kSyncDirectory, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.write("dest/a", "old");
    test::FaultyDisk disk(c.op, 1, kRefused);
    std::error_code ec;
    replace_with_bytes(disk, "new", dir.path_of("dest"), "a", ec, Durability::kSynced);
    EXPECT_EQ(ec, kRefused);
    EXPECT_EQ(dir.read("dest/a"), c.standing);
    EXPECT_EQ(temporaries(dir, "dest"), Names{});
  }
}

// A lock refused on the new temporary is what a sweep of another process
// that took it for an orphan does: the name is left to that sweep and the
// replacement begins again under another.
TEST(ReplacementFaults, ATemporaryThatCannotBeLockedIsLeftAndAnotherTaken) {
  test::ScratchDir dir;
  dir.write("dest/a", "old");
  test::FaultyDisk disk(DiskOp::kLock, 1, std::make_error_code(std::errc::device_or_resource_busy));
  std::error_code ec;
  replace_with_bytes(disk, "new", dir.path_of("dest"), "a", ec, Durability::kSynced);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(dir.read("dest/a"), "new");
  EXPECT_EQ(disk.count(DiskOp::kCreate), 2);
  EXPECT_EQ(temporaries(dir, "dest").size(), 1u);
}

// The sweep before a replacement removes a killed run's temporary; each
// refusal on the way leaves it, and the replacement goes on.
TEST(SweepFaults, EachRefusalLeavesTheOrphanAndTheReplacementGoesOn) {
  struct Case {
    const char* what;
    DiskOp op;
    int count;
    Names left;  // the temporaries in dest afterwards
  };
  const Case cases[] = {
      {"nothing fails", DiskOp::kList, 0, {}},
      {"the directory cannot be listed", DiskOp::kList, 1, {".quorvine-1-0.tmp"}},
      {"the orphan cannot be locked", DiskOp::kLock, 1, {".quorvine-1-0.tmp"}},
      {"the orphan cannot be removed", DiskOp::kRemove, 1, {".quorvine-1-0.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.write("dest/a", "old");
    dir.write("dest/.quorvine-1-0.tmp", "left by a killed run");
    test::FaultyDisk disk(c.op, c.count, kRefused);
    std::error_code ec;
    replace_with_bytes(disk, "new", dir.path_of("dest"), "a", ec, Durability::kSynced);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(dir.read("dest/a"), "new");
    EXPECT_EQ(disk.failed(), c.count != 0);
    EXPECT_EQ(temporaries(dir, "dest"), c.left);
  }
}

}  // namespace
}  // namespace quorvine::store
