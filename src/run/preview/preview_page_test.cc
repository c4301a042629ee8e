#include "run/preview/preview_page.h"

#include <gtest/gtest.h>

#include "run/preview/preview.h"

namespace quorvine::run {
namespace {

const std::vector<std::string> kList = {"  Uploaded to The Rusty Anchor BBS", "X", "AB",
                                        "Never seen"};
const clean::PreparedList kPrepared(kList);

PreviewOutcome left(std::string path, std::string reason) {
  PreviewOutcome outcome;
  outcome.kind = PreviewOutcome::kLeftAsItIs;
  outcome.archive = "ZIP";
  outcome.path = std::move(path);
  outcome.reason = std::move(reason);
  return outcome;
}

TEST(PreviewPage, MarksWhatThePassesCutInTheOldText) {
  // "X" cut in pass 1 brings "AB" together, which pass 2 cuts: the marks
  // cover all three bytes, and the whole ad line with the line break before.
  const std::string diz = "Tool\r\n  Uploaded to The Rusty Anchor BBS\r\nAXB!";
  const report::Page page = preview_page({preview_description("up/FILE_ID.DIZ", diz, kPrepared)},
                                         kPrepared.ad_lines(), "t");
  ASSERT_EQ(page.sections.size(), 1u);
  const report::PageSection& section = page.sections[0];
  EXPECT_EQ(section.kind, "loose");
  EXPECT_EQ(section.outcome, "cut: 3 occurrences cut");
  std::string marked;
  for (const report::MarkSpan& span : section.old_text.marks) {
    marked += "[" + diz.substr(span.begin, span.end - span.begin) + "]";
  }
  EXPECT_EQ(marked, "[  Uploaded to The Rusty Anchor BBS][AXB]");
  EXPECT_EQ(section.new_text.bytes, "Tool !\r\n");
  EXPECT_TRUE(section.new_text.marks.empty());
}

TEST(PreviewPage, GivesSectionsToCutsAndArtAndListsTheRest) {
  const std::string ans = "\x1b[1;33mArt\x1b[0m\r\n";
  std::vector<PreviewOutcome> outcomes = {
      preview_description("a.zip: FILE_ID.DIZ", "Tool\r\nX\r\n", kPrepared),
      preview_description("b/FILE_ID.DIZ", "Only   re-wrapped", kPrepared),
      left("c.zip", "no FILE_ID.DIZ"),
      preview_description("d.lzh: ART/file_id.ans", ans, kPrepared),
      preview_description("e\x1b]0;x\x07/FILE_ID.DIZ", "Tool\r\n", kPrepared),
      left("f.zip", "no FILE_ID.DIZ"),
  };
  outcomes[0].archive = "ZIP";
  outcomes[3].archive = "LHA";
  const report::Page page = preview_page(outcomes, kPrepared.ad_lines(), "t");
  ASSERT_EQ(page.sections.size(), 2u);
  EXPECT_EQ(page.sections[0].path, "a.zip: FILE_ID.DIZ");
  EXPECT_EQ(page.sections[0].kind, "ZIP");
  EXPECT_EQ(page.sections[0].old_text.form, report::PageText::Form::kPlain);
  EXPECT_EQ(page.sections[1].path, "d.lzh: ART/file_id.ans");
  EXPECT_EQ(page.sections[1].old_text.form, report::PageText::Form::kAnsi);
  EXPECT_EQ(page.sections[1].new_text.form, report::PageText::Form::kAnsi);

  ASSERT_EQ(page.not_cut.size(), 2u);
  EXPECT_EQ(page.not_cut[0].outcome, "re-wrapped: nothing cut, only re-wrapped");
  EXPECT_EQ(page.not_cut[1].path, "e\\x1B]0;x\\x07/FILE_ID.DIZ");  // no control byte
  ASSERT_EQ(page.left_as_they_are.size(), 2u);
  EXPECT_EQ(page.left_as_they_are[0].outcome,
            "skipped: a ZIP archive left as it is: no FILE_ID.DIZ");

  auto count = [&](std::string_view what) {
    for (const report::PageCount& c : page.counts) {
      if (c.what == what) return static_cast<long>(c.count);
    }
    return -1L;
  };
  EXPECT_EQ(count("descriptions read"), 6);
  EXPECT_EQ(count("cut"), 1);
  EXPECT_EQ(count("re-wrapped only"), 3);  // the art among them
  EXPECT_EQ(count("archives left as they are: no FILE_ID.DIZ"), 2);
  ASSERT_EQ(page.list_lines.size(), 4u);
  EXPECT_EQ(page.list_lines[1].number, 2u);
  EXPECT_EQ(page.list_lines[1].descriptions, 1u);
  EXPECT_EQ(page.list_lines[1].occurrences, 1u);
  EXPECT_EQ(page.list_lines[3].descriptions, 0u);
}

// A FILE_ID.ANS the row rule refuses is shown as text with its reason, both
// sides; an archive's comment goes beside its description, its cut marked.
TEST(PreviewPage, ShowsAnAnsiRefusalAndTheArchiveComment) {
  std::vector<PreviewOutcome> outcomes = {
      preview_description("art/FILE_ID.ANS", "X\x1b[1A\r\nArt\r\n", kPrepared,
                          clean::CutRule::kAnsiRows),
      preview_description("a.zip: FILE_ID.DIZ", "Tool\r\n", kPrepared),
  };
  outcomes[1].archive = "ZIP";
  outcomes[1].has_comment = true;
  outcomes[1].comment_cut = true;
  outcomes[1].old_comment = "Hi\r\nX\r\n";
  outcomes[1].new_comment = "Hi\r\n";
  outcomes[1].comment_cuts = {PassCut{1, 2, 1}};
  const report::Page page = preview_page(outcomes, kPrepared.ad_lines(), "t");
  ASSERT_EQ(page.sections.size(), 2u);
  EXPECT_EQ(page.sections[0].old_text.refused, "its ANSI layout moves the cursor");
  EXPECT_EQ(page.sections[0].new_text.refused, "its ANSI layout moves the cursor");
  EXPECT_FALSE(page.sections[0].has_comment);
  const report::PageSection& zip = page.sections[1];
  EXPECT_TRUE(zip.has_comment);
  EXPECT_EQ(zip.new_comment.bytes, "Hi\r\n");
  ASSERT_EQ(zip.old_comment.marks.size(), 1u);
  EXPECT_EQ(
      zip.old_comment.bytes.substr(zip.old_comment.marks[0].begin,
                                   zip.old_comment.marks[0].end - zip.old_comment.marks[0].begin),
      "X");
  bool counted = false;
  for (const report::PageCount& count : page.counts) {
    counted = counted || (count.what == "archive comments cut" && count.count == 1);
  }
  EXPECT_TRUE(counted);
}

}  // namespace
}  // namespace quorvine::run
