#include "clean/cleaning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clean/ad_list.h"
#include "clean/description_text.h"
#include "support/literal_model.h"

namespace quorvine::clean {
namespace {

using Lines = std::vector<std::string>;

TEST(CleanDescription, FromFileBytesToNewLines) {
  const std::string bytes =
      "STAR BLASTER v2.1\r\n\r\nThe finest shooter of 1994, now with  \r\nsound card "
      "support.\r\n\r\n-=> Uploaded to The Dragon BBS (555) 555-1234 <=-\r\n\x1a";
  const Lines list = {"-=> Uploaded to The Dragon BBS (555) 555-1234 <=-", "not in the text"};
  const Lines want = {"STAR BLASTER v2.1 The finest shooter of",
                      "1994, now with sound card support. \x1a"};
  EXPECT_EQ(clean_description(bytes, list), want);
  EXPECT_EQ(literal::clean_description(bytes, list), want);
}

TEST(CleanDescription, EmptyFileGivesNoLines) {
  EXPECT_EQ(clean_description("", {"BBS", ""}), Lines{});
  EXPECT_EQ(clean_description("\r\n\r\n", {}), Lines{" "});
}

// The lines of a list file as the line reader delivers them: each ends at a
// line end (CR LF, LF CR, a CR or an LF alone, left to right); NULs are
// dropped; a byte 26 ends the data.
Lines split_list_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  Lines lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size()) {
      const char byte = bytes[i++];
      if (byte == '\r' || byte == '\n') {
        if (i < bytes.size() && bytes[i] == (byte == '\r' ? '\n' : '\r')) ++i;
        break;
      }
      if (byte != '\0') line.push_back(byte);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(CleanDescription, ListLinesSplitLikeTheLineReader) {
  EXPECT_EQ(split_list_lines("A\r\nB\r\n"), (Lines{"A", "B"}));
  EXPECT_EQ(split_list_lines("A\r\n\r\nB"), (Lines{"A", "", "B"}));
  EXPECT_EQ(split_list_lines("A\n\rB\nC\rD\x1a\r\nE"), (Lines{"A", "B", "C", "D"}));
  EXPECT_EQ(split_list_lines(std::string("A\0B\r\n", 5)), (Lines{"AB"}));
}

// LF-only line ends clean as CR LF ones do.
TEST(CleanDescription, LfOnlyLineEndsCleanAsCrLf) {
  const std::string crlf =
      "STAR BLASTER v2.1\r\n\r\nThe finest shooter of 1994, now with  \r\nsound card "
      "support.\r\n\r\n-=> Uploaded to The Dragon BBS (555) 555-1234 <=-\r\n";
  std::string lf;
  for (const char byte : crlf) {
    if (byte != '\r') lf += byte;
  }
  const Lines list = {"-=> Uploaded to The Dragon BBS (555) 555-1234 <=-"};
  const Lines want = clean_description(crlf, list);
  EXPECT_EQ(clean_description(lf, list), want);
  EXPECT_EQ(literal::clean_description(lf, list), want);
  for (const std::string& line : want) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Real descriptions and a real ad-line list, where they are present.
TEST(CleanDescription, CorpusMatchesTheLiteralModel) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!std::filesystem::is_directory(corpus / "diz") ||
      !std::filesystem::is_regular_file(corpus / "ad-lines.txt")) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  const Lines list = split_list_lines(read_file(corpus / "ad-lines.txt"));
  ASSERT_EQ(list.size(), 56u);  // one per CR LF, none of them empty
  int descriptions = 0;
  int with_ads_cut = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "diz")) {
    const std::string bytes = read_file(entry.path());
    EXPECT_EQ(clean_description(bytes, list), literal::clean_description(bytes, list))
        << entry.path().filename();
    const std::string text = remove_line_breaks(bytes);
    if (remove_ad_lines(text, list) != text) ++with_ads_cut;
    ++descriptions;
  }
  EXPECT_GT(descriptions, 0);
  EXPECT_GT(with_ads_cut, 0);
  RecordProperty("descriptions", descriptions);
  RecordProperty("descriptions_with_ads_cut", with_ads_cut);
}

}  // namespace
}  // namespace quorvine::clean
