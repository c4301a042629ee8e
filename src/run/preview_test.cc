#include "run/preview.h"

#include <gtest/gtest.h>

#include "run/preview_report.h"

namespace quorvine::run {
namespace {

const std::vector<std::string> kList = {"  Uploaded to The Rusty Anchor BBS", "Courtesy of Nowhere",
                                        "AB", "X"};
const std::string kDiz =
    " Widget Designer v2.1\r\n  Uploaded to The Rusty Anchor BBS\r\n Design widgets    of any "
    "size. AXB\r\n\x1a";
const clean::PreparedList kPrepared(kList);
const clean::PreparedList kNoList(std::vector<std::string>{});

TEST(PreviewDescription, GivesTheBytesARunWritesAndEveryCut) {
  PreviewOutcome out = preview_description("d", kDiz, kPrepared);
  EXPECT_EQ(out.kind, PreviewOutcome::kChanged);
  EXPECT_EQ(out.old_text, kDiz);
  EXPECT_EQ(out.new_text, "Widget Designer v2.1 Design widgets of\r\nany size. \x1a\r\n");
  // "X" cut in pass 1 brings "AB" together, which pass 2 cuts.
  const std::vector<PassCut> want = {{1, 1, 1}, {1, 4, 1}, {2, 3, 1}};
  ASSERT_EQ(out.cuts.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(out.cuts[i].pass, want[i].pass);
    EXPECT_EQ(out.cuts[i].list_line, want[i].list_line);
    EXPECT_EQ(out.cuts[i].cuts, want[i].cuts);
  }
  // A line break turns into a space: only text that already ends in one is
  // written back as it was.
  EXPECT_EQ(preview_description("d", "Widget \r\n", kPrepared).kind, PreviewOutcome::kUnchanged);
  EXPECT_EQ(preview_description("d", "", kPrepared).new_text, "");
}

TEST(RenderOne, RedirectedShowsTheBytesAsTheyAre) {
  PreviewOutcome out = preview_description("up/FILE_ID.DIZ", kDiz, kPrepared);
  std::string shown = render_one(out, kPrepared.ad_lines(), PreviewStyle{});
  EXPECT_EQ(shown,
            "changed   \"up/FILE_ID.DIZ\"\n"
            "-- old text, 97 bytes:\n" +
                kDiz +
                "\n"
                "-- new text, 53 bytes:\n" +
                out.new_text +
                "-- pass 1: list line 1 cut 1 time: \"  Uploaded to The Rusty Anchor BBS\"\n"
                "-- pass 1: list line 4 cut 1 time: \"X\"\n"
                "-- pass 2: list line 3 cut 1 time: \"AB\"\n");
}

TEST(RenderOne, OnATerminalControlBytesAreGlyphs) {
  const std::string diz = "Cool\x1B[2J\r\n\xDB\xB0 art\r\n";
  PreviewOutcome out = preview_description("d", diz, kNoList);
  std::string utf8 = render_one(out, {}, PreviewStyle{true, true});
  EXPECT_EQ(utf8.find('\x1B'), std::string::npos);
  EXPECT_NE(utf8.find("Cool\u2190[2J\n\u2588\u2591 art\n"), std::string::npos) << utf8;
  std::string plain = render_one(out, {}, PreviewStyle{true, false});
  EXPECT_EQ(plain.find('\x1B'), std::string::npos);
  EXPECT_NE(plain.find("Cool?[2J\n\xDB\xB0 art\n"), std::string::npos);
  EXPECT_NE(utf8.find("-- no list line cut anything\n"), std::string::npos);
  // Every line end a run reads as one is shown as one; a CR alone is a glyph.
  EXPECT_EQ(styled("unix\nlines\n\rand\r\ncr\rlf", PreviewStyle{true, true}),
            "unix\nlines\nand\ncr\u266Alf");
}

TEST(RenderMany, SummarisesAndNamesTheDeadLines) {
  std::vector<PreviewOutcome> outcomes = {
      preview_description("a", kDiz, kPrepared),
      preview_description("b", "Widget \r\n", kPrepared),
      preview_description("c", "Courtesy of Nowhere Courtesy of Nowhere\r\n", kPrepared),
  };
  PreviewOutcome skipped;
  skipped.kind = PreviewOutcome::kUnreadable;
  skipped.path = "d\x1B";
  skipped.reason = "cannot be read: Permission denied";
  outcomes.push_back(skipped);
  EXPECT_EQ(render_many(outcomes, kPrepared.ad_lines(), PreviewStyle{}),
            "changed   \"a\"\n"
            "unchanged \"b\"\n"
            "changed   \"c\"\n"
            "skipped   \"d\\x1B\": cannot be read: Permission denied\n"
            "-- 4 descriptions read: 2 changed, 1 unchanged, 1 skipped\n"
            "-- list line 1 cut 1 description: \"  Uploaded to The Rusty Anchor BBS\"\n"
            "-- list line 2 cut 1 description: \"Courtesy of Nowhere\"\n"
            "-- list line 3 cut 1 description: \"AB\"\n"
            "-- list line 4 cut 1 description: \"X\"\n"
            "-- 0 list lines cut nothing\n");
  outcomes.pop_back();
  outcomes.pop_back();
  std::string two = render_many(outcomes, kPrepared.ad_lines(), PreviewStyle{});
  EXPECT_NE(two.find("-- list line 2 cut nothing: \"Courtesy of Nowhere\"\n"), std::string::npos);
  EXPECT_NE(two.find("-- 1 list line cut nothing\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvine::run
