#include "report/html_page.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvine::report {
namespace {

using std::string_literals::operator""s;

// The contents of the first <pre> of the page, or of the one after `after`.
std::string first_pre(const std::string& page, std::size_t after = 0) {
  const std::size_t open = page.find("<pre", after);
  const std::size_t start = page.find('>', open) + 1;
  return page.substr(start, page.find("</pre>", start) - start);
}

PageSection plain_section(std::string old_bytes, std::vector<MarkSpan> marks) {
  PageSection section;
  section.path = "upload/FILE_ID.DIZ";
  section.kind = "loose";
  section.outcome = "cut: 1 occurrence cut";
  section.old_text.bytes = std::move(old_bytes);
  section.old_text.marks = std::move(marks);
  section.new_text.bytes = "new\r\n";
  return section;
}

TEST(HtmlPage, ShowsTheOldTextWithItsCutsMarked) {
  struct Case {
    std::string bytes;
    std::vector<MarkSpan> marks;
    std::string want;
  } cases[] = {
      {"Tool v1\r\nCall 555\r\n", {{9, 17}}, "Tool v1\n<del>Call 555</del>\n"},
      // A cut across a line end is marked on both lines, the line end not.
      {"Call\r\nnow!", {{0, 9}}, "<del>Call</del>\n<del>now</del>!"},
      {"a\n\rb\nc", {}, "a\nb\nc"},
      // CP437: block and box glyphs, control pictures, NUL a space; a lone CR is a glyph.
      {"\xdb\xb1\xc9\x01\0x\ry"s, {}, "\u2588\u2592\u2554\u263a x\u266ay"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    Page page;
    page.sections.push_back(plain_section(c.bytes, c.marks));
    EXPECT_EQ(first_pre(page_text(page)), c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(HtmlPage, NothingFromAnUploadOpensATag) {
  const std::string hostile = "</pre><script>alert(1)</script>&\"'<a href=x>";
  Page page;
  page.title = hostile;
  page.list_lines.push_back({1, hostile, 1, 1});
  page.list_lines.push_back({2, hostile, 0, 0});
  PageSection section = plain_section(hostile, {{0, 6}});
  section.path = hostile;
  section.kind = hostile;
  section.outcome = hostile;
  section.new_text.bytes = hostile;
  section.new_text.form = PageText::Form::kAnsi;
  section.has_comment = true;
  section.old_comment.bytes = hostile;
  section.new_comment.bytes = hostile;
  section.new_comment.refused = hostile;
  page.sections.push_back(section);
  page.left_as_they_are.push_back({hostile, hostile, hostile});
  page.not_cut.push_back({hostile, hostile, hostile});
  const std::string text = page_text(page);
  EXPECT_EQ(text.find("<script"), std::string::npos);
  EXPECT_EQ(text.find("<a "), std::string::npos);
  EXPECT_EQ(text.find("alert(1)</"), std::string::npos);
  EXPECT_NE(text.find("&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"),
            std::string::npos);
  EXPECT_EQ(html_text("<&>\"'\x1b"), "&lt;&amp;&gt;&quot;&#39;\u2190");
}

TEST(HtmlPage, IsSelfContained) {
  const std::string text = page_text(Page{});
  EXPECT_NE(text.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'unsafe-inline'; img-src data:\">"),
            std::string::npos);
  EXPECT_NE(text.find("font-family:'DejaVu Sans Mono','Cascadia Mono',Consolas,monospace"),
            std::string::npos);
  EXPECT_NE(text.find("line-height:1;"), std::string::npos);
  for (const char* outside : {"src=", "href=", "url(", "@import", "@font-face", "<script"}) {
    EXPECT_EQ(text.find(outside), std::string::npos) << outside;
  }
}

TEST(HtmlPage, DrawsAnAnsiTextInItsColoursWithTheCutCellsMarked) {
  Page page;
  PageSection section = plain_section("\x1b[1;31;44mAB\x1b[0mC\r\nD", {{11, 12}});
  section.old_text.form = PageText::Form::kAnsi;
  page.sections.push_back(section);
  const std::string text = page_text(page);
  EXPECT_EQ(first_pre(text),
            "<span class=\"f9 b4\">A</span><del><span class=\"f9 b4\">B</span></del>C" +
                std::string(77, ' ') + "\nD" + std::string(79, ' ') + "\n");
  EXPECT_NE(text.find("<pre class=\"screen ansi\">"), std::string::npos);
  EXPECT_NE(text.find(".f9{color:#ff5555}.b9{background:#ff5555}"), std::string::npos);

  // One the cleaning refuses is its text, with the reason.
  page.sections[0].old_text.refused = "its ANSI layout moves the cursor";
  const std::string refused = page_text(page);
  EXPECT_NE(refused.find("<p class=\"why\">shown as text: its ANSI layout moves the cursor</p>"),
            std::string::npos);
  EXPECT_EQ(first_pre(refused), "\u2190[1;31;44mA<del>B</del>\u2190[0mC\nD");
}

TEST(HtmlPage, HeadsWithTheCountsAndTheListLinesThatCutMostFirst) {
  Page page;
  page.title = "preview";
  page.counts = {{"descriptions read", 7}, {"cut", 2}};
  page.list_lines = {{1, "one", 1, 1}, {2, "dead", 0, 0}, {3, "three", 2, 2}, {4, "four", 1, 3}};
  page.left_as_they_are.push_back({"a.zip", "ZIP", "no FILE_ID.DIZ"});
  page.not_cut.push_back({"b.zip: FILE_ID.DIZ", "ZIP", "re-wrapped"});
  const std::string text = page_text(page);
  EXPECT_NE(text.find("<tr><th>descriptions read</th><td class=\"n\">7</td></tr>\n"
                      "<tr><th>cut</th><td class=\"n\">2</td></tr>"),
            std::string::npos);
  const std::size_t three = text.find("<code>three</code>");
  const std::size_t four = text.find("<code>four</code>");
  const std::size_t one = text.find("<code>one</code>");
  const std::size_t folded = text.find("<details class=\"dead\"><summary>1 list line cut nothing");
  EXPECT_LT(three, four);
  EXPECT_LT(four, one);
  EXPECT_LT(one, folded);
  EXPECT_LT(folded, text.find("<code>dead</code>"));
  EXPECT_NE(text.find("<h2>1 left as it is</h2>\n<ul class=\"lines\">\n<li><span "
                      "class=\"kind\">ZIP</span>a.zip: no FILE_ID.DIZ</li>"),
            std::string::npos);
  EXPECT_NE(text.find("<details class=\"not-cut\"><summary>1 description without a cut</summary>"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvine::report
