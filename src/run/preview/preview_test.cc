#include "run/preview/preview.h"

#include <gtest/gtest.h>

#include "run/preview/preview_report.h"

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
  EXPECT_EQ(out.kind, PreviewOutcome::kCut);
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
  EXPECT_EQ(out.occurrences(), 3u);
  EXPECT_EQ(preview_description("d", "", kPrepared).new_text, "");
}

TEST(PreviewDescription, SaysWhetherTheListCutOrTheTextWasOnlyReWrapped) {
  const std::string long_line =
      "Get it at The Long Line BBS, open all hours, 28.8k, three nodes, "
      "call 555-0100 today and tomorrow";  // cut to its first 80 bytes
  const clean::PreparedList list(std::vector<std::string>{long_line, "", "AB"});
  struct Case {
    const char* label;
    std::string text;
    PreviewOutcome::Kind kind;
    std::size_t occurrences;
  };
  const Case cases[] = {
      // Only text that already ends in a space is written back as it was.
      {"already as a run writes it", "Widget \r\n", PreviewOutcome::kUnchanged, 0},
      {"a line break becomes a space", "Widget\r\n", PreviewOutcome::kRewrapped, 0},
      {"lines joined and wrapped anew", "Widget\r\nmaker\r\n", PreviewOutcome::kRewrapped, 0},
      {"an ad cut, twice in a cascade", "Tool AABB\r\n", PreviewOutcome::kCut, 2},
      {"the first 80 bytes of a long list line", "Tool " + long_line.substr(0, 80) + "\r\n",
       PreviewOutcome::kCut, 1},
      {"the empty line's stand-in", "Tool fuckyouthisadschemeshit\r\n", PreviewOutcome::kCut, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PreviewOutcome out = preview_description("d", c.text, list);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.occurrences(), c.occurrences);
  }
  // A cut whose text comes back byte for byte: unchanged, so an archive
  // holding it is left as it is.
  const clean::PreparedList space(std::vector<std::string>{" "});
  const PreviewOutcome same = preview_description("d", "Tool\r\n", space);
  EXPECT_EQ(same.kind, PreviewOutcome::kUnchanged);
  EXPECT_EQ(same.occurrences(), 1u);
  const std::string shown = render_many({same}, space.ad_lines(), PreviewStyle{});
  EXPECT_TRUE(shown.starts_with("unchanged  \"d\": the cuts leave the same bytes\n")) << shown;
}

TEST(RenderOne, RedirectedShowsTheBytesAsTheyAre) {
  PreviewOutcome out = preview_description("up/FILE_ID.DIZ", kDiz, kPrepared);
  std::string shown = render_one(out, kPrepared.ad_lines(), PreviewStyle{});
  EXPECT_EQ(shown,
            "cut        \"up/FILE_ID.DIZ\": 3 occurrences cut\n"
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

PreviewOutcome in_archive(PreviewOutcome outcome) {
  outcome.archive = "ZIP";
  return outcome;
}

PreviewOutcome not_previewed(PreviewOutcome::Kind kind, std::string path, std::string reason) {
  PreviewOutcome outcome;
  outcome.kind = kind;
  if (kind == PreviewOutcome::kLeftAsItIs) outcome.archive = "ZIP";
  outcome.path = std::move(path);
  outcome.reason = std::move(reason);
  return outcome;
}

TEST(RenderMany, SummarisesAndNamesTheDeadLines) {
  std::vector<PreviewOutcome> outcomes = {
      preview_description("a", kDiz, kPrepared),
      preview_description("b", "Widget \r\n", kPrepared),
      preview_description("c", "Courtesy of Nowhere Courtesy of Nowhere\r\n", kPrepared),
      not_previewed(PreviewOutcome::kUnreadable, "d\x1B", "cannot be read: Permission denied"),
  };
  EXPECT_EQ(render_many(outcomes, kPrepared.ad_lines(), PreviewStyle{}),
            "cut        \"a\": 3 occurrences cut\n"
            "unchanged  \"b\"\n"
            "cut        \"c\": 2 occurrences cut\n"
            "skipped    \"d\\x1B\": cannot be read: Permission denied\n"
            "-- 4 descriptions read: 2 cut (5 occurrences), 0 re-wrapped only, 1 unchanged, "
            "1 skipped\n"
            "-- 0 archives with a description: --archive rewrites 0 (those cut) and leaves 0 byte "
            "for byte as they are\n"
            "-- 3 loose descriptions\n"
            "-- 0 archives left as they are\n"
            "-- list line 1 cut 1 description: \"  Uploaded to The Rusty Anchor BBS\"\n"
            "-- list line 2 cut 1 description: \"Courtesy of Nowhere\"\n"
            "-- list line 3 cut 1 description: \"AB\"\n"
            "-- list line 4 cut 1 description: \"X\"\n"
            "-- 0 list lines cut nothing\n");
  outcomes.pop_back();
  outcomes.pop_back();
  const std::string two = render_many(outcomes, kPrepared.ad_lines(), PreviewStyle{});
  EXPECT_EQ(two.find("cut nothing: "), std::string::npos) << two;
  EXPECT_NE(two.find("-- 1 list line cut nothing (--unused before --preview lists them)\n"),
            std::string::npos)
      << two;
  const std::string listed = render_many(outcomes, kPrepared.ad_lines(), {false, false, true});
  EXPECT_NE(listed.find("-- list line 2 cut nothing: \"Courtesy of Nowhere\"\n"
                        "-- 1 list line cut nothing\n"),
            std::string::npos)
      << listed;
}

// A long list: the ten lines that cut most, most first (the earlier among
// equals), then how many others cut less and how many cut nothing.
TEST(RenderMany, ShowsTheTenListLinesThatCutMost) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 14; ++i) lines.push_back("AD" + std::to_string(i) + "X");
  lines.push_back("NEVER");
  const clean::PreparedList list(lines);
  std::vector<PreviewOutcome> outcomes;
  // Line i is in 14 - i descriptions (line 14 in none), but line 3 ties
  // with line 2; the last line is in none.
  for (int d = 0; d < 13; ++d) {
    std::string text = "Tool\r\n";
    for (int i = 1; i <= 13; ++i) {
      if (d < 14 - i || (i == 3 && d < 12)) text += "AD" + std::to_string(i) + "X\r\n";
    }
    outcomes.push_back(preview_description(std::to_string(d), text, list));
  }
  const std::string shown = render_many(outcomes, list.ad_lines(), PreviewStyle{});
  const std::string tail = shown.substr(shown.find("-- list line"));
  EXPECT_TRUE(
      tail.starts_with("-- list line 1 cut 13 descriptions: \"AD1X\"\n"
                       "-- list line 2 cut 12 descriptions: \"AD2X\"\n"
                       "-- list line 3 cut 12 descriptions: \"AD3X\"\n"
                       "-- list line 4 cut 10 descriptions: \"AD4X\"\n"))
      << tail;
  EXPECT_NE(tail.find("-- list line 10 cut 4 descriptions: \"AD10X\"\n"
                      "-- 3 other list lines cut less\n"
                      "-- 2 list lines cut nothing (--unused before --preview lists them)\n"),
            std::string::npos)
      << tail;
}

TEST(RenderMany, SaysWhatTheArchiveModeDoesWithEachArchive) {
  const std::vector<PreviewOutcome> outcomes = {
      in_archive(preview_description("a.zip: FILE_ID.DIZ", kDiz, kPrepared)),
      in_archive(preview_description("b.zip: file_id.diz", "Widget\r\n", kPrepared)),
      in_archive(preview_description("c.zip: FILE_ID.DIZ", "Widget \r\n", kPrepared)),
      preview_description("d/FILE_ID.DIZ", "Widget\r\n", kPrepared),
      not_previewed(PreviewOutcome::kLeftAsItIs, "e.zip", "no FILE_ID.DIZ"),
      not_previewed(PreviewOutcome::kLeftAsItIs, "f.exe",
                    "its offsets do not allow for the bytes in front"),
      not_previewed(PreviewOutcome::kLeftAsItIs, "g.zip", "no FILE_ID.DIZ"),
      not_previewed(PreviewOutcome::kPassedOver, "", ""),
      not_previewed(PreviewOutcome::kPassedOver, "", ""),
  };
  const std::string shown = render_many(outcomes, kPrepared.ad_lines(), PreviewStyle{});
  EXPECT_EQ(shown.substr(0, shown.find("-- list line 1")),
            "cut        \"a.zip: FILE_ID.DIZ\": 3 occurrences cut; --archive rewrites the archive\n"
            "re-wrapped \"b.zip: file_id.diz\": nothing cut, only re-wrapped; --archive leaves "
            "the archive byte for byte as it is\n"
            "unchanged  \"c.zip: FILE_ID.DIZ\"\n"
            "re-wrapped \"d/FILE_ID.DIZ\": nothing cut, only re-wrapped\n"
            "skipped    \"e.zip\": a ZIP archive left as it is: no FILE_ID.DIZ\n"
            "skipped    \"f.exe\": a ZIP archive left as it is: its offsets do not allow for the "
            "bytes in front\n"
            "skipped    \"g.zip\": a ZIP archive left as it is: no FILE_ID.DIZ\n"
            "-- 7 descriptions read: 1 cut (3 occurrences), 2 re-wrapped only, 1 unchanged, "
            "3 skipped\n"
            "-- 3 archives with a description: --archive rewrites 1 (those cut) and leaves 2 byte "
            "for byte as they are\n"
            "-- 1 loose description\n"
            "-- 3 archives left as they are: 2 no FILE_ID.DIZ, 1 its offsets do not allow for the "
            "bytes in front\n"
            "-- 2 other files passed over: neither an archive nor a description\n");
}

}  // namespace
}  // namespace quorvine::run
