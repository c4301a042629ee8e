// Windows paths taken from a starting directory: drives, UNC paths, the root
// of the current drive and a drive's own relative paths.
#include <gtest/gtest.h>

#include "host/working_dir.h"
#include "support/scratch_dir.h"

namespace quorvine::host {
namespace {

TEST(WorkingDirWin32, RelativePathsAreTakenFromTheBase) {
  struct Case {
    std::string base;
    std::string path;
    bool relative;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\BBS", "C:\\FILES\\a.zip", false, "C:\\FILES\\a.zip"},
      {"C:\\BBS", "d:/files/a.zip", false, "d:/files/a.zip"},
      {"C:\\BBS", "\\\\server\\share\\a.zip", false, "\\\\server\\share\\a.zip"},
      {"C:\\BBS", "UPLOAD\\a.zip", true, "C:\\BBS\\UPLOAD\\a.zip"},
      {"C:\\", "a.zip", true, "C:\\a.zip"},
      {"C:\\BBS", "..\\a.zip", true, "C:\\BBS\\..\\a.zip"},
      {"C:\\BBS", "\\FILES\\a.zip", true, "C:\\FILES\\a.zip"},
      {"\\\\server\\share\\bbs", "/files/a.zip", true, "\\\\server\\share/files/a.zip"},
      {"C:\\BBS", "c:a.zip", true, "C:\\BBS\\a.zip"},
      {"C:\\BBS", "D:a.zip", true, "D:a.zip"},
      {"C:\\BBS", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " | " + c.path);
    EXPECT_EQ(is_relative_path(c.path), c.relative);
    EXPECT_EQ(from_directory(c.base, c.path), c.want);
  }
}

TEST(WorkingDirWin32, ChangesIntoADirectoryAndTellsIt) {
  test::ScratchDir dir;
  dir.make_dir("Work");
  std::error_code ec;
  const std::string before = current_directory(ec);
  ASSERT_FALSE(ec);
  change_directory(dir.path_of("work"), ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string now = current_directory(ec);
  change_directory(before, ec);
  EXPECT_EQ(now, dir.native_path_of("work"));
  change_directory(dir.path_of("missing"), ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(current_directory(ec), before);
}

}  // namespace
}  // namespace quorvine::host
