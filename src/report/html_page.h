// The preview as one HTML page to look at in a browser: the counts and what
// each list line did at the head, then the before and after of every
// description with a cut, as a board shows it. The page is self-contained
// (no external file, no script, no network: its Content-Security-Policy
// forbids them), and every text from an upload is escaped, so nothing in a
// description, a name or a comment can open a tag. Pure.
#ifndef QUORVINE_REPORT_HTML_PAGE_H_
#define QUORVINE_REPORT_HTML_PAGE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/ansi_screen.h"

namespace quorvine::report {

// A description, a comment or a list line as the page shows it.
struct PageText {
  enum class Form {
    kPlain,  // CP437 lines (CR LF, LF CR, LF end a line)
    kAnsi,   // a FILE_ID.ANS drawn with its colours at its width
  };
  Form form = Form::kPlain;
  std::string bytes;
  std::vector<MarkSpan> marks;  // the bytes cut, increasing
  // Why the cleaning refused an ANSI text: it is shown as plain text, with
  // this reason.
  std::string refused;
};

// One description with a cut: its path, kind ("ZIP", "loose"), what the
// preview says of it, and its texts.
struct PageSection {
  std::string path;
  std::string kind;
  std::string outcome;
  PageText old_text;
  PageText new_text;
  bool has_comment = false;  // an archive comment, shown beside
  PageText old_comment;
  PageText new_comment;
};

// One line of a list: an unchanged description, an archive left as it is.
struct PageLine {
  std::string path;
  std::string kind;
  std::string outcome;
};

struct PageCount {
  std::string what;  // "descriptions read", "left as they are: no FILE_ID.DIZ"
  std::size_t count = 0;
};

// What one list line did over the whole preview.
struct ListLineEffect {
  std::size_t number = 0;  // from 1
  std::string text;        // the line's bytes, CP437
  std::size_t descriptions = 0;
  std::size_t occurrences = 0;
};

struct Page {
  std::string title;
  std::vector<PageCount> counts;
  // Every list line: those that cut are shown most first (descriptions,
  // then occurrences, then list order), those that cut nothing folded.
  std::vector<ListLineEffect> list_lines;
  std::vector<PageSection> sections;  // in the walk's order
  std::vector<PageLine> left_as_they_are;
  std::vector<PageLine> not_cut;  // re-wrapped only or unchanged, folded
};

// The page, handed to `out` piece by piece (a head, each section, the
// tail), in order.
void write_page(const Page& page, const std::function<void(std::string_view)>& out);
// The same, collected.
std::string page_text(const Page& page);

// `bytes` (CP437) as HTML text: each byte its glyph, the markup's own
// characters as references.
std::string html_text(std::string_view bytes);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_HTML_PAGE_H_
