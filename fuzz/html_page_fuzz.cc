// The preview's page over any bytes: the first byte's low bits choose how
// many of the next lines are list lines; the rest is a description. The marks
// the cuts leave must agree with the removal passes, and the page drawn from
// them (as plain text and as ANSI, in a name, a comment and a list line) must
// hold no markup of the upload's: every '<' in it is the page's own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clean/cleaning.h"
#include "clean/cut_spans.h"
#include "clean/description_text.h"
#include "report/ansi_screen.h"
#include "report/html_page.h"

namespace {

using namespace quorvine;

// The page of one section holding `bytes` everywhere an upload's text goes.
std::string page_of(const std::string& bytes, const std::vector<report::MarkSpan>& marks) {
  report::Page page;
  page.title = bytes;
  report::PageSection section;
  section.path = bytes;
  section.kind = bytes;
  section.outcome = bytes;
  section.old_text.bytes = bytes;
  section.old_text.marks = marks;
  section.new_text = section.old_text;
  section.new_text.form = report::PageText::Form::kAnsi;
  section.has_comment = true;
  section.old_comment.bytes = bytes;
  section.new_comment = section.old_text;
  section.new_comment.refused = bytes;
  page.sections.push_back(section);
  page.list_lines.push_back({1, bytes, 1, 1});
  page.list_lines.push_back({2, bytes, 0, 0});
  page.not_cut.push_back({bytes, bytes, bytes});
  return report::page_text(page);
}

std::size_t tags(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += c == '<';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> list;
  for (int i = data[0] & 3; i > 0; --i) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) break;
    list.emplace_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  const std::string bytes(input);

  class Cutting final : public clean::CleaningObserver {
   public:
    void line_done(std::string_view ad_line, std::size_t cuts) override {
      if (cuts > 0) lines.emplace_back(ad_line);
    }
    std::vector<std::string> lines;
  } cutting;
  clean::VectorListSource source(list);
  const std::string want =
      clean::remove_ad_lines(clean::remove_line_breaks(bytes), source, cutting);
  const std::vector<std::string_view> lines(cutting.lines.begin(), cutting.lines.end());
  std::string after;
  const std::vector<clean::ByteSpan> spans = clean::cut_spans(bytes, lines, &after);
  if (after != want) std::abort();

  std::vector<report::MarkSpan> marks;
  for (const clean::ByteSpan& span : spans) {
    if (span.begin >= span.end || span.end > bytes.size()) std::abort();
    marks.push_back({span.begin, span.end});
  }
  // The same bytes with the markup's characters each swapped for one that
  // plays the same part in an escape sequence (a parameter, private or
  // intermediate byte): the page has the same tags, so none came from the
  // upload.
  std::string tame = bytes;
  for (char& c : tame) {
    c = c == '<' ? ':' : c == '>' ? '?' : c == '&' ? '!' : c == '"' ? '#' : c == '\'' ? '(' : c;
  }
  if (tags(page_of(bytes, marks)) != tags(page_of(tame, marks))) std::abort();

  const report::AnsiScreen screen = report::draw_ansi(bytes, marks);
  if (screen.rows() > report::kMaxRows || screen.width == 0 || screen.width > report::kMaxWidth) {
    std::abort();
  }
  return 0;
}
