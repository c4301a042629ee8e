// The locks runs share: a directory taken in turn through its turnstile, and
// several directories taken together, all or none. Threads stand for the
// runs: two locks of one file conflict within a process as between
// processes.
#include "store/lock_protocols.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvine::store {
// The host's primitives, which these tests set the scene with.
using namespace host;  // NOLINT(google-build-using-namespace)
namespace {

bool busy(const std::error_code& ec) { return ec == std::errc::device_or_resource_busy; }

// Waits until someone else holds the file `path` locked.
void wait_until_held(const std::string& path) {
  for (int i = 0; i < 60'000 / 5; ++i) {
    std::error_code ec;
    if (!HeldLock::try_lock_file(path, ec).held() && busy(ec)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FAIL() << "nobody took " << path;
}

// A run that has released the directory and takes it again for its next
// piece of work lets the run that waited meanwhile in first.
TEST(LockInTurn, AWaitingRunGoesBeforeTheRunThatYields) {
  test::ScratchDir dir;
  dir.write("work/quorvine.cfg", "x");
  const std::string work = dir.path_of("work");
  const std::string turnstile = dir.path_of("work/quorvine.cfg");
  std::error_code ec;
  HeldLock bulk = lock_directory_in_turn(work, turnstile, false, 0, {}, ec);
  ASSERT_TRUE(bulk.held()) << ec.message();

  std::mutex mutex;
  std::vector<std::string> order;
  int waits = 0;
  std::thread waiter([&] {
    std::error_code waiter_ec;
    const HeldLock lock = lock_directory_in_turn(
        work, turnstile, false, 60, [&] { ++waits; }, waiter_ec);
    const std::lock_guard<std::mutex> guard(mutex);
    order.push_back(lock.held() ? "waiter" : "waiter failed: " + waiter_ec.message());
  });
  wait_until_held(turnstile);  // the waiter waits, holding the turnstile
  bulk = HeldLock();
  bulk = lock_directory_in_turn(work, turnstile, true, 60, {}, ec);
  {
    const std::lock_guard<std::mutex> guard(mutex);
    order.push_back(bulk.held() ? "bulk" : "bulk failed: " + ec.message());
  }
  waiter.join();
  EXPECT_EQ(order, (std::vector<std::string>{"waiter", "bulk"}));
  EXPECT_EQ(waits, 1);
}

// A turnstile held by a run that waits for something else, or one that is
// missing, never keeps a run from a free directory, yielding or not.
TEST(LockInTurn, ATurnstileThatCannotBeHadKeepsNoRunOut) {
  test::ScratchDir dir;
  dir.write("work/quorvine.cfg", "x");
  const std::string work = dir.path_of("work");
  const std::string turnstile = dir.path_of("work/quorvine.cfg");
  std::error_code ec;
  const HeldLock stranger = HeldLock::try_lock_file(turnstile, ec);
  ASSERT_TRUE(stranger.held()) << ec.message();
  for (bool yielding : {false, true}) {
    SCOPED_TRACE(yielding);
    EXPECT_TRUE(lock_directory_in_turn(work, turnstile, yielding, 60, {}, ec).held())
        << ec.message();
    EXPECT_TRUE(
        lock_directory_in_turn(work, dir.path_of("work/missing"), yielding, 60, {}, ec).held())
        << ec.message();
  }
  // A directory still held when the wait is over: resource busy.
  const HeldLock other = HeldLock::try_lock_directory(work, ec);
  EXPECT_FALSE(lock_directory_in_turn(work, turnstile, true, 0, {}, ec).held());
  EXPECT_TRUE(busy(ec)) << ec.message();
}

// However long the wait may be, the run waits: a wait of the largest number
// of seconds does not overflow into none.
TEST(LockInTurn, AHugeWaitIsAWait) {
  test::ScratchDir dir;
  dir.make_dir("work");
  std::error_code ec;
  HeldLock other = HeldLock::try_lock_directory(dir.path_of("work"), ec);
  ASSERT_TRUE(other.held());
  const HeldLock lock = lock_directory_in_turn(
      dir.path_of("work"), std::string(), false, 2147483647, [&] { other = HeldLock(); }, ec);
  EXPECT_TRUE(lock.held()) << ec.message();
}

// Turns taken again and again through the kept handles: a run that waits
// meanwhile gets in before the next turn, as with fresh locks.
TEST(KeptTurns, AWaitingRunGoesBeforeTheNextTurn) {
  test::ScratchDir dir;
  dir.write("work/quorvine.cfg", "x");
  const std::string work = dir.path_of("work");
  const std::string turnstile = dir.path_of("work/quorvine.cfg");
  KeptTurns turns(work, [&] { return turnstile; });
  std::error_code ec;
  HeldLock bulk = turns.take(0, {}, ec);
  ASSERT_TRUE(bulk.held()) << ec.message();
  turns.give_back(std::move(bulk));
  bulk = turns.take(0, {}, ec);
  ASSERT_TRUE(bulk.held()) << ec.message();

  std::mutex mutex;
  std::vector<std::string> order;
  std::thread waiter([&] {
    std::error_code waiter_ec;
    const HeldLock lock = lock_directory_in_turn(work, turnstile, false, 60, {}, waiter_ec);
    const std::lock_guard<std::mutex> guard(mutex);
    order.push_back(lock.held() ? "waiter" : "waiter failed: " + waiter_ec.message());
  });
  wait_until_held(turnstile);
  turns.give_back(std::move(bulk));
  bulk = turns.take(60, {}, ec);
  {
    const std::lock_guard<std::mutex> guard(mutex);
    order.push_back(bulk.held() ? "bulk" : "bulk failed: " + ec.message());
  }
  waiter.join();
  EXPECT_EQ(order, (std::vector<std::string>{"waiter", "bulk"}));
}

// Between two turns the directory is free; during one it is held; a
// turnstile held by a run that waits for nothing, or a missing one, keeps
// no turn out; a directory held when the wait is over is resource busy.
TEST(KeptTurns, HoldOnlyDuringATurn) {
  test::ScratchDir dir;
  dir.write("work/quorvine.cfg", "x");
  const std::string work = dir.path_of("work");
  for (const std::string name : {"quorvine.cfg", "missing"}) {
    SCOPED_TRACE(name);
    const std::string turnstile = dir.path_of("work/" + name);
    KeptTurns turns(work, [&] { return turnstile; });
    std::error_code ec;
    for (int turn = 0; turn < 3; ++turn) {
      HeldLock lock = turns.take(60, {}, ec);
      ASSERT_TRUE(lock.held()) << ec.message();
      EXPECT_FALSE(HeldLock::try_lock_directory(work, ec).held());
      EXPECT_TRUE(busy(ec)) << ec.message();
      turns.give_back(std::move(lock));
      EXPECT_TRUE(HeldLock::try_lock_directory(work, ec).held()) << ec.message();
    }
    const HeldLock stranger = HeldLock::try_lock_file(turnstile, ec);
    HeldLock lock = turns.take(60, {}, ec);
    EXPECT_TRUE(lock.held()) << ec.message();
    turns.give_back(std::move(lock));
    const HeldLock other = HeldLock::try_lock_directory(work, ec);
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(turns.take(0, {}, ec).held());
    EXPECT_TRUE(busy(ec)) << ec.message();
  }
}

TEST(LockTogether, EachDirectoryOnceAndNoneAlreadyHeld) {
  test::ScratchDir dir;
  for (const char* d : {"work", "upload", "files"}) dir.make_dir(d);
  std::error_code ec;
  const HeldLock work = HeldLock::try_lock_directory(dir.path_of("work"), ec);
  ASSERT_TRUE(work.held());
  // upload under two names, and the work directory the run holds already.
  const std::vector<HeldLock> locks = lock_directories_together(
      {dir.path_of("upload"), dir.path_of("work"), dir.path_of("files/../upload"),
       dir.path_of("files"), dir.path_of("missing")},
      {work.identity()}, 0, {}, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(locks.size(), 2u);
  for (const char* d : {"upload", "files"}) {
    EXPECT_FALSE(HeldLock::try_lock_directory(dir.path_of(d), ec).held()) << d;
    EXPECT_TRUE(busy(ec)) << d;
  }
}

// Each name is told apart by the directory it names, so that the run knows
// all its names for each directory it holds.
TEST(LockTogether, TellsTheDirectoryEachNameNames) {
  test::ScratchDir dir;
  for (const char* d : {"work", "upload", "files"}) dir.make_dir(d);
  std::error_code ec;
  const HeldLock work = HeldLock::try_lock_directory(dir.path_of("work"), ec);
  HeldLock upload = HeldLock::try_lock_directory(dir.path_of("upload"), ec);
  const FileIdentity upload_identity = upload.identity();
  const std::vector<std::string> paths = {dir.path_of("files/../work"), dir.path_of("upload"),
                                          dir.path_of("missing"), dir.path_of("files")};
  std::vector<FileIdentity> identities;
  // upload is held elsewhere: nothing is taken and nothing told.
  EXPECT_TRUE(lock_directories_together(paths, {work.identity()}, 0, {}, ec, &identities).empty());
  EXPECT_TRUE(busy(ec));
  EXPECT_TRUE(identities.empty());
  upload = HeldLock();
  const std::vector<HeldLock> locks =
      lock_directories_together(paths, {work.identity()}, 0, {}, ec, &identities);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(identities.size(), paths.size());
  EXPECT_EQ(identities[0], work.identity()) << "held already: named, not locked";
  EXPECT_EQ(identities[1], upload_identity);
  EXPECT_EQ(identities[2], FileIdentity{});
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].identity(), upload_identity);
  EXPECT_EQ(locks[1].identity(), identities[3]);
}

// One directory held elsewhere: none is kept while the run waits, and all
// are taken once it is free.
TEST(LockTogether, AllOrNone) {
  test::ScratchDir dir;
  for (const char* d : {"upload", "files"}) dir.make_dir(d);
  const std::vector<std::string> both = {dir.path_of("upload"), dir.path_of("files")};
  std::error_code ec;
  HeldLock other = HeldLock::try_lock_directory(dir.path_of("files"), ec);
  ASSERT_TRUE(other.held());
  EXPECT_TRUE(lock_directories_together(both, {}, 0, {}, ec).empty());
  EXPECT_TRUE(busy(ec)) << ec.message();
  EXPECT_TRUE(HeldLock::try_lock_directory(dir.path_of("upload"), ec).held())
      << "upload was released";

  int waits = 0;
  const std::vector<HeldLock> locks = lock_directories_together(
      both, {}, 60,
      [&] {
        ++waits;
        // Not held by the waiting run meanwhile: another can take it.
        EXPECT_TRUE(HeldLock::try_lock_directory(dir.path_of("upload"), ec).held());
        other = HeldLock();
      },
      ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(locks.size(), 2u);
  EXPECT_EQ(waits, 1);
}

}  // namespace
}  // namespace quorvine::store
