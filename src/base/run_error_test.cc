#include "base/run_error.h"

#include <gtest/gtest.h>

namespace quorvine {
namespace {

TEST(RunError, SiteIsFourHexDigitsColonFourMore) {
  EXPECT_EQ(format_site(Site{0x2F4A, 0x0084}), "2F4A:0084");
  EXPECT_EQ(format_site(Site{0x0000, 0xBEEF}), "0000:BEEF");
  EXPECT_EQ(format_site(Site{0x2F4A, 0x0084}.plus(2)), "2F4A:0086");
}

TEST(RunError, MessagesOfTheErrorTable) {
  struct Case {
    int number;
    std::string_view message;
  } cases[] = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_message(c.number), c.message) << c.number;
}

TEST(RunError, JoinPastTheStringLimitIsIllegalFunctionCall) {
  std::string text(kMaxStringLength - 1, 'x');
  join_checked(text, "y", Site{1, 2});
  EXPECT_EQ(text.size(), kMaxStringLength);
  try {
    join_checked(text, "z", Site{1, 2});
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, kIllegalFunctionCall);
    EXPECT_EQ(e.site, (Site{1, 2}));
  }
  EXPECT_EQ(text.size(), kMaxStringLength);
}

}  // namespace
}  // namespace quorvine
