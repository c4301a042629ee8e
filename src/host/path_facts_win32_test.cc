// What the Windows probes tell beyond the portable cases: the null device by
// its name, the stored case, the read-only attribute.
#include <gtest/gtest.h>
#include <windows.h>

#include "host/path_facts.h"
#include "support/scratch_dir.h"

namespace quorvine::host {
namespace {

TEST(ProbePathWin32, NamesTheNullDeviceAndTheStoredCase) {
  test::ScratchDir dir;
  dir.write("Mixed.Case", "x");
  EXPECT_EQ(probe_path("NUL").kind, Kind::kNullDevice);
  EXPECT_EQ(probe_path("nul.txt").kind, Kind::kNullDevice);
  PathFacts facts = probe_path(dir.path_of("MIXED.CASE"));
  EXPECT_EQ(facts.kind, Kind::kRegular);
  ASSERT_GE(facts.absolute.size(), 10u);
  EXPECT_EQ(facts.absolute.substr(facts.absolute.size() - 11), "\\Mixed.Case");
  EXPECT_EQ(facts.absolute.find('/'), std::string::npos) << facts.absolute;
}

TEST(ProbePathWin32, AReadOnlyFileIsNotWritable) {
  test::ScratchDir dir;
  dir.write("locked", "x");
  const std::string path = dir.path_of("locked");
  const std::wstring wide(path.begin(), path.end());  // ASCII
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE h = ::CreateFileW(wide.c_str(), FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    GTEST_SKIP() << "the system lets this user write a read-only file (wine run as root)";
  }
  PathFacts facts = probe_path(dir.path_of("locked"));
  EXPECT_TRUE(facts.readable);
  EXPECT_FALSE(facts.writable);
}

}  // namespace
}  // namespace quorvine::host
