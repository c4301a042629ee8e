// Each failure branch of an archive's rewrite, ZIP and LHA, driven by a disk
// that fails one chosen call: what the caller is told, and what is left on
// the disk.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "archive/lha_test_member.h"
#include "archive/rewrite_alone.h"
#include "archive/uploaded_archive.h"
#include "store/replacement.h"
#include "support/faulty_disk.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine::archive {
namespace {

using host::DiskOp;
using Result = store::ReplacementBatch::Result;

const std::error_code kRefused = std::make_error_code(std::errc::io_error);

void write_zip(const test::ScratchDir& dir, const std::string& name) {
  test::ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me first.\n"}, {"FILE_ID.DIZ", "Super Tool\r\nOld ad\r\n"}};
  test::write_zip_python(dir.path_of(name), spec);
}

void write_lha(const test::ScratchDir& dir, const std::string& name) {
  dir.write(name, lha::test::member_bytes({1, "README.TXT", "", "-lh0-", "Read me first.\n"}) +
                      lha::test::member_bytes(
                          {1, "FILE_ID.DIZ", "", "-lh0-", "Super Tool\r\nOld ad\r\n"}) +
                      std::string(1, '\0'));
}

TEST(ArchiveRewriteFaults, EachFailedCallLeavesTheOldArchiveOrSaysWhatItDid) {
  struct Case {
    const char* what;
    DiskOp op;
    int count;
    Result result;
    bool rewritten;  // the archive on the disk is the new one
  };
  const Case cases[] = {
      {"nothing fails", DiskOp::kCreate, 0, Result::kReplaced, true},
      {"the new archive cannot be made", DiskOp::kCreate, 1, Result::kFailed, false},
      {"its bytes cannot be written", DiskOp::kWrite, 1, Result::kFailed, false},
      {"its bytes cannot be forced", DiskOp::kSyncFiles, 1, Result::kFailed, false},
      {"it cannot take the name", DiskOp::kRename, 1, Result::kFailed, false},
      // Renamed, the directory not forced: the new archive has the name,
      // and the outcome says what was not done.
      {"the directory cannot be forced", DiskOp::kSyncDirectory, 1, Result::kReplacedUnforced,
       true},
  };
  for (const char* name : {"up.zip", "up.lzh"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      test::ScratchDir dir;
      std::string(name) == "up.zip" ? write_zip(dir, name) : write_lha(dir, name);
      const std::string before = dir.read(name).value();
      UploadedArchive archive = UploadedArchive::open(dir.path_of(name));
      ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
      test::FaultyDisk disk(c.op, c.count, kRefused);
      const store::ReplacementBatch::Outcome done = rewrite_alone(disk, archive, "Super Tool\r\n");
      EXPECT_EQ(done.result, c.result);
      EXPECT_EQ(done.error, c.result == Result::kReplaced ? std::error_code() : kRefused);
      EXPECT_EQ(disk.failed(), c.count != 0);
      EXPECT_EQ(dir.read(name).value() != before, c.rewritten);
      EXPECT_EQ(dir.names(), std::vector<std::string>{name});
      if (c.rewritten) {
        EXPECT_EQ(UploadedArchive::open(dir.path_of(name)).description().bytes, "Super Tool\r\n");
      }
    }
  }
}

}  // namespace
}  // namespace quorvine::archive
