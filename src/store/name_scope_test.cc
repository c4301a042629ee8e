#include "store/name_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/disk.h"
#include "host/lock.h"
#include "store/listing.h"
#include "store/replacement.h"
#include "support/scratch_dir.h"

namespace quorvine::store {
// The host's primitives, which these tests set the scene with.
using namespace host;  // NOLINT(google-build-using-namespace)
namespace {

host::SystemDisk system_disk;

using Names = std::vector<std::string>;

// A scope holding `held` (and the scratch directory's "work" under a second
// name) beside a directory it does not hold.
class NameScopeTest : public ::testing::Test {
 protected:
  NameScopeTest() {
    for (const char* d : {"held", "free", "work"}) dir_.make_dir(d);
    std::error_code ec;
    scope_.hold(HeldLock::try_lock_directory(dir_.path_of("held"), ec), dir_.path_of("held"));
    scope_.hold(HeldLock::try_lock_directory(dir_.path_of("work"), ec), dir_.path_of("work"));
  }

  // Every probe resolves through the scope as a fresh look resolves it, and
  // stands exactly when the scope says so.
  void expect_fresh(const Names& probes) {
    for (const std::string& relative : probes) {
      const std::string name = dir_.path() + "/" + relative;
      const ResolvedName scoped = scope_.look_up(name);
      const std::string fresh = resolve_path(name);
      EXPECT_EQ(scoped.path, fresh) << relative;
      EXPECT_EQ(scoped.exists, status_no_follow(fresh).kind != FileKind::kMissing) << relative;
      EXPECT_EQ(scope_.resolve_directory_of(name), split_path(fresh).directory) << relative;
    }
  }

  test::ScratchDir dir_;
  NameScope scope_;
};

// What the run itself makes, renames and deletes in a directory the scope
// holds is what the scope then finds, in every case and under every name of
// the directory.
TEST_F(NameScopeTest, LooksUpWhatTheRunMadeAndDeletedAsAFreshLookWould) {
  const std::string held = dir_.path_of("held");
  const Names probes = {"held/FILE_ID.DIZ", "held\\file_id.diz", "held/File_Id.Diz",
                        "held/zox_id.diz",  "held/other",        "HELD/file_id.diz",
                        "free/file_id.diz", "held/sub/x",        "held/nul"};
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"nothing yet", [] {}},
      {"made in one case",
       [&] {
         std::error_code ec;
         write_new_file(system_disk, held + "/File_Id.Diz", "a", ec, &scope_);
         ASSERT_FALSE(ec);
       }},
      {"a second case variant",
       [&] {
         std::error_code ec;
         write_new_file(system_disk, held + "/file_id.DIZ", "b", ec, &scope_);
       }},
      {"one deleted",
       [&] {
         std::error_code ec;
         remove_file(scope_.resolve(held + "/FILE_ID.DIZ"), ec, &scope_);
         ASSERT_FALSE(ec);
       }},
      {"made again in another case, through a temporary file",
       [&] {
         std::error_code ec;
         replace_with_bytes(system_disk, "c", held, "FILE_ID.DIZ", ec, Durability::kSynced,
                            &scope_);
         ASSERT_FALSE(ec);
       }},
      {"replaced under its own name",
       [&] {
         std::error_code ec;
         replace_with_bytes(system_disk, "d", held,
                            scope_.resolve(held + "/file_id.diz").substr(held.size() + 1), ec,
                            Durability::kWorkFile, &scope_);
       }},
      {"made through another name of the directory",
       [&] {
         std::error_code ec;
         write_new_file(system_disk, dir_.path_of("free/../held/ZOX_ID.DIZ"), "e", ec, &scope_);
         ASSERT_FALSE(ec);
       }},
      {"every case variant deleted",
       [&] {
         std::error_code ec;
         remove_matching(
             held, [](std::string_view name) { return equal_ignoring_case(name, "file_id.diz"); },
             ec, &scope_);
         ASSERT_FALSE(ec);
         EXPECT_EQ(dir_.names("held"), Names{"ZOX_ID.DIZ"}) << "no temporary file left";
       }},
      {"deleted through a third name of the directory",
       [&] {
         std::error_code ec;
         remove_file(dir_.path_of("work/../held/ZOX_ID.DIZ"), ec, &scope_);
         ASSERT_FALSE(ec);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    expect_fresh(probes);
  }
}

// The listings the store's functions take from the scope are what the
// directory holds: each kind of file where the system told it, and nothing
// the run did not leave there.
TEST_F(NameScopeTest, ListingsAreTheDirectorysOwn) {
  const std::string held = dir_.path_of("held");
  dir_.write("held/FILE_ID.DIZ", "regular");
  dir_.make_dir("held/file_id.diz");
  dir_.make_symlink(dir_.path_of("held/FILE_ID.DIZ"), "held/File_id.diz");
  dir_.make_fifo("held/FILE_id.diz");
  auto description = [](std::string_view name) { return equal_ignoring_case(name, "file_id.diz"); };
  std::error_code ec;
  EXPECT_EQ(list_regular_files(held, description, ec, &scope_),
            list_regular_files(held, description, ec));
  EXPECT_EQ(list_regular_files(held, description, ec, &scope_), Names{"FILE_ID.DIZ"});
  remove_matching(held, description, ec, &scope_);
  EXPECT_EQ(dir_.names("held"), (Names{"FILE_id.diz", "file_id.diz"})) << "no FIFO, no directory";
  expect_fresh({"held/file_id.diz", "held/FILE_ID.DIZ", "held/File_id.diz"});
}

// A directory the configuration names in another case is the held one once
// resolved, and stays so.
TEST_F(NameScopeTest, ADirectoryWrittenInAnotherCaseIsTheHeldOne) {
  dir_.write("work/Quorvine.Lst", "x");
  const Names probes = {"WORK/quorvine.lst", "Work/QUORVINE.LST", "work/quorvine.lst"};
  expect_fresh(probes);
  std::error_code ec;
  remove_file(scope_.resolve(dir_.path_of("WORK/quorvine.lst")), ec, &scope_);
  ASSERT_FALSE(ec);
  expect_fresh(probes);
  EXPECT_EQ(scope_.identity_of(dir_.path_of("work/")),
            scope_.identity_of(scope_.resolve_directory_of(dir_.path_of("WORK/x"))));
}

// Released, the scope looks every name up afresh, as resolve_path does.
TEST_F(NameScopeTest, AReleasedScopeHoldsNothing) {
  scope_.release();
  EXPECT_TRUE(scope_.held().empty());
  dir_.write("held/File_Id.Diz", "made by another program");
  expect_fresh({"held/FILE_ID.DIZ", "held/file_id.diz"});
  std::error_code ec;
  EXPECT_TRUE(HeldLock::try_lock_directory(dir_.path_of("held"), ec).held()) << "lock released";
}

}  // namespace
}  // namespace quorvine::store
