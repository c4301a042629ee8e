#include "report/banner.h"

#include <gtest/gtest.h>

namespace quorvine::report {
namespace {

TEST(Banner, FiveBoxedLinesOfSixtyBytes) {
  const auto& lines = banner_lines();
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 60u) << line;
  EXPECT_EQ(lines[0], " Vantorel FILE_ID.DIZ Ad Cut for Marrowin" + std::string(18, ' ') + "\xDB");
  EXPECT_NE(lines[1].find("5.00"), std::string::npos);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(lines[i].back(), '\xDB');
    EXPECT_EQ(lines[i][58], ' ') << "text runs into the block on line " << i + 1;
  }
  EXPECT_NE(lines[2].find("QUORVINE"), std::string::npos);
  EXPECT_NE(lines[3].find("QUORVINE"), std::string::npos);
  EXPECT_EQ(lines[4], std::string(60, '\xDB'));
}

}  // namespace
}  // namespace quorvine::report
