// What --preview shows: the outcome of each description and how it is
// written out, for one description in full or for many as a summary. Pure.
#ifndef QUORVINE_RUN_PREVIEW_REPORT_H_
#define QUORVINE_RUN_PREVIEW_REPORT_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::run {

// How many times one list line cut in one pass.
struct PassCut {
  int pass = 0;
  std::size_t list_line = 0;  // from 1
  std::size_t cuts = 0;
};

struct PreviewOutcome {
  enum Kind { kChanged, kUnchanged, kSkipped, kUnreadable };
  Kind kind = kSkipped;
  std::string path;           // as it was reached
  std::string reason;         // kSkipped, kUnreadable: why
  std::string old_text;       // the file's bytes
  std::string new_text;       // the bytes a run writes, every line with CR LF
  std::vector<PassCut> cuts;  // in the order they happened
};

// How description bytes and list lines reach the output.
struct PreviewStyle {
  // A terminal: CR LF, LF CR and LF are line ends, every other byte its code page 437
  // glyph (terminal_glyph). Otherwise the bytes go out as they are.
  bool terminal = false;
  bool utf8 = false;
};

// One description in full: its path and outcome, the old text and the new
// text (each after a line "-- old text, N bytes:" / "-- new text, N bytes:",
// so a reader of redirected output can take exactly N bytes), then each cut.
// `ad_lines` are the list's (PreparedList::ad_lines).
std::string render_one(const PreviewOutcome& outcome, std::span<const std::string_view> ad_lines,
                       const PreviewStyle& style);

// Many descriptions: one line each, then the summary: how many were read,
// changed, unchanged and skipped, and every list line with the number of
// descriptions it cut (or "cut nothing"). The text goes to `out` piece by
// piece, in order: a long list's summary is never held whole.
void render_many(const std::vector<PreviewOutcome>& outcomes,
                 std::span<const std::string_view> ad_lines, const PreviewStyle& style,
                 const std::function<void(std::string_view)>& out);
// The same, collected.
std::string render_many(const std::vector<PreviewOutcome>& outcomes,
                        std::span<const std::string_view> ad_lines, const PreviewStyle& style);

// `bytes` as `style` shows them.
std::string styled(std::string_view bytes, const PreviewStyle& style);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_PREVIEW_REPORT_H_
