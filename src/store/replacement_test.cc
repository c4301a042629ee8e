#include "store/replacement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/disk.h"
#include "support/scratch_dir.h"

namespace quorvine::store {
// The host's primitives, which these tests set the scene with.
using namespace host;  // NOLINT(google-build-using-namespace)
namespace {

host::SystemDisk system_disk;

using Names = std::vector<std::string>;
using Result = ReplacementBatch::Result;

// A new file for `name` in `directory` of `dir`, holding `bytes`, added to
// `batch` against the old file as it stands now.
void add_replacement(ReplacementBatch& batch, const test::ScratchDir& dir,
                     const std::string& directory, const std::string& name,
                     const std::string& bytes) {
  std::error_code ec;
  Replacement replacement = Replacement::begin(system_disk, dir.path_of(directory), name, ec, true);
  ASSERT_TRUE(replacement.is_open()) << ec.message();
  ASSERT_EQ(replacement.file().write(bytes.data(), bytes.size(), ec), bytes.size());
  batch.add(std::move(replacement), status_no_follow(dir.path_of(directory + "/" + name)), ec);
  ASSERT_FALSE(ec) << ec.message();
}

// The form the sweep removes, and names that look like it but are not.
TEST(TemporaryNameTest, HasExactlyTheFormATemporaryIsGiven) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {".quorvine-12-0.tmp", true},    {".quorvine-4000000-17.tmp", true},
      {".quorvine-012-0.tmp", false},  {".quorvine-12-00.tmp", false},
      {".quorvine-12.tmp", false},     {".quorvine-12-.tmp", false},
      {".quorvine-12-0-1.tmp", false}, {".quorvine-12-0.tmp.bak", false},
      {"x.quorvine-12-0.tmp", false},  {".quorvine-12-0.TMP", false},
      {".QUORVINE-12-0.tmp", false},   {".quorvine-99999999999999999999-0.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
}

// New files in two directories wait in one batch: until it is committed the
// old files stand; then each new one has its name and the old one's time,
// but for the one whose old file was written to meanwhile.
TEST(ReplacementBatchTest, PutsEveryNewFileInPlaceButWhereTheOldOneChanged) {
  test::ScratchDir dir;
  const auto old_time = std::chrono::floor<std::chrono::seconds>(
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  for (const char* path : {"a/one", "a/two", "b/three"}) {
    dir.write(path, std::string("old ") + path);
    std::filesystem::last_write_time(dir.path_of(path), old_time);
  }
  ReplacementBatch batch(system_disk);
  add_replacement(batch, dir, "a", "one", "new one");
  add_replacement(batch, dir, "a", "two", "new two");
  add_replacement(batch, dir, "b", "three", "new three");
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch.bytes(), 7u + 7u + 9u);
  EXPECT_EQ(dir.read("a/one"), "old a/one");
  EXPECT_EQ(dir.names("a").size(), 4u) << "two temporary files beside the old ones";
  {
    std::ofstream out(dir.path_of("a/two"), std::ios::binary | std::ios::app);
    out << " and more";
  }

  const std::vector<ReplacementBatch::Outcome> outcomes = batch.commit();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].result, Result::kReplaced) << outcomes[0].error.message();
  EXPECT_EQ(outcomes[1].result, Result::kChanged);
  EXPECT_EQ(outcomes[2].result, Result::kReplaced) << outcomes[2].error.message();
  EXPECT_EQ(dir.read("a/one"), "new one");
  EXPECT_EQ(dir.read("a/two"), "old a/two and more");
  EXPECT_EQ(dir.read("b/three"), "new three");
  EXPECT_EQ(std::filesystem::last_write_time(dir.path_of("a/one")), old_time);
  EXPECT_EQ(std::filesystem::last_write_time(dir.path_of("b/three")), old_time);
  EXPECT_EQ(dir.names("a"), (Names{"one", "two"}));
  EXPECT_EQ(dir.names("b"), Names{"three"});
  EXPECT_EQ(batch.size(), 0u);
  EXPECT_EQ(batch.bytes(), 0u);
}

TEST(ReplacementBatchTest, ABatchDroppedUncommittedLeavesTheOldFiles) {
  test::ScratchDir dir;
  dir.write("a/one", "old");
  {
    ReplacementBatch batch(system_disk);
    add_replacement(batch, dir, "a", "one", "new");
    EXPECT_TRUE(batch.replaces(status_no_follow(dir.path_of("a/one")).identity));
  }
  EXPECT_EQ(dir.read("a/one"), "old");
  EXPECT_EQ(dir.names("a"), Names{"one"});
}

}  // namespace
}  // namespace quorvine::store
