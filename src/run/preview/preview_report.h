// What --preview shows: the outcome of each description and how it is
// written out, for one description in full or for many as a summary. Pure.
#ifndef QUORVINE_RUN_PREVIEW_PREVIEW_REPORT_H_
#define QUORVINE_RUN_PREVIEW_PREVIEW_REPORT_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvine::run {

// How many times one list line cut in one pass.
struct PassCut {
  int pass = 0;
  std::size_t list_line = 0;  // from 1
  std::size_t cuts = 0;
};

struct PreviewOutcome {
  enum Kind {
    kCut,         // the list cut something, and the bytes change
    kRewrapped,   // nothing was cut, but the re-wrapped text differs
    kUnchanged,   // the bytes a run writes are the old ones
    kLeftAsItIs,  // an archive the archive mode leaves as it is
    kSkipped,     // not previewed (reason)
    kUnreadable,  // could not be read (reason)
    kPassedOver,  // a file below a directory that is neither an archive nor a description
  };
  Kind kind = kSkipped;
  // The kind of archive ("ZIP") the description is in, or that is left as
  // it is; empty for a description of its own.
  std::string archive;
  // An archive the archive mode reads but never writes anew (RAR, 7z).
  bool read_only = false;
  std::string path;           // as it was reached; "ARCHIVE: ENTRY" for an archive's
  std::string reason;         // kLeftAsItIs, kSkipped, kUnreadable: why
  std::string old_text;       // the description's bytes
  std::string new_text;       // the bytes a run writes, every line with CR LF
  std::vector<PassCut> cuts;  // in the order they happened
  // A second or later copy of the description in the archive of the
  // outcome before it (counted with that archive, not as one more).
  bool further_copy = false;
  // Why the row rule leaves a FILE_ID.ANS as it is (kSkipped); empty else.
  std::string refusal;
  // A ZIP archive's comment, on the archive's first outcome: its bytes,
  // what the archive mode makes of them (the same with --keep-comments),
  // whether it cuts something from it, and the cuts.
  bool has_comment = false;
  bool comment_cut = false;
  std::string old_comment;
  std::string new_comment;
  std::vector<PassCut> comment_cuts;

  // The occurrences the two passes deleted.
  std::size_t occurrences() const;
};

// What a preview of many descriptions counts, outcome by outcome.
class PreviewTally {
 public:
  explicit PreviewTally(std::size_t list_lines);
  void add(const PreviewOutcome& outcome);

  std::size_t read() const;     // all but the files passed over
  std::size_t skipped() const;  // left as they are, skipped or unreadable

  std::size_t counts[PreviewOutcome::kPassedOver + 1] = {};  // by kind
  std::size_t occurrences = 0;  // cut from the descriptions that are cut
  std::size_t in_archives = 0, archives_cut = 0, loose = 0;  // of those previewed
  std::size_t comments_cut = 0;  // archive comments the archive mode cuts
  // The archives left as they are, by reason, in the order first met.
  std::vector<std::pair<std::string, std::size_t>> left_by_reason;
  // Per list line (from 1; [0] unused): the descriptions it cut, and the
  // occurrences.
  std::vector<std::size_t> descriptions_cut;
  std::vector<std::size_t> occurrences_cut;

 private:
  void left_for(const std::string& reason);
  std::vector<std::size_t> lines_cut_;  // the current outcome's
  bool archive_cut_ = false;            // the current archive counted as rewritten
};

PreviewTally tally(const std::vector<PreviewOutcome>& outcomes, std::size_t list_lines);

// The outcome as the preview's line says it after the path: "cut: 2
// occurrences cut", "re-wrapped: nothing cut, only re-wrapped", "unchanged".
std::string outcome_said(const PreviewOutcome& outcome);

// How description bytes and list lines reach the output.
struct PreviewStyle {
  // A terminal: CR LF, LF CR and LF are line ends, every other byte its code page 437
  // glyph (terminal_glyph). Otherwise the bytes go out as they are.
  bool terminal = false;
  bool utf8 = false;
  // Many descriptions: also each list line that cut nothing (--unused).
  bool unused = false;
};

// One description in full: its path and outcome (cut, re-wrapped or
// unchanged, and for an archive whether the archive mode rewrites it), the
// old text and the new
// text (each after a line "-- old text, N bytes:" / "-- new text, N bytes:",
// so a reader of redirected output can take exactly N bytes), then each cut.
// `ad_lines` are the list's (PreparedList::ad_lines).
std::string render_one(const PreviewOutcome& outcome, std::span<const std::string_view> ad_lines,
                       const PreviewStyle& style);

// Many descriptions: one line each (none for a file passed over), then the
// summary: how many were read, cut (and how many occurrences), re-wrapped
// only, unchanged and skipped; how many were found in archives and how many
// were loose; the archives left as they are, by reason; the files passed
// over; the list lines that cut most (at most 10, most first, the earlier
// among equals), each with the number of descriptions it cut; with
// `style.unused` each line that cut nothing; and how many cut nothing.
// The text goes to `out` piece by piece, in order: a long list's summary is
// never held whole.
void render_many(const std::vector<PreviewOutcome>& outcomes,
                 std::span<const std::string_view> ad_lines, const PreviewStyle& style,
                 const std::function<void(std::string_view)>& out);
// The same, collected.
std::string render_many(const std::vector<PreviewOutcome>& outcomes,
                        std::span<const std::string_view> ad_lines, const PreviewStyle& style);

// `bytes` as `style` shows them.
std::string styled(std::string_view bytes, const PreviewStyle& style);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_PREVIEW_PREVIEW_REPORT_H_
