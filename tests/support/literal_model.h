// The cleaning of one description, written step by step the slow way: every
// edit searches from position 1 (the line-break step, which reads left to
// right, from where it stands), builds the whole new text from the piece
// before the match, the replacement and the piece after it, and searches
// again. Positions are 1-based, as the cleaner's rules are stated. It is the
// oracle that the fast cleaner in src/clean/ is compared with (tests,
// benchmarks, fuzz targets); it is deliberately naive and may be quadratic.
// No GoogleTest in here.
#ifndef QUORVINE_SUPPORT_LITERAL_MODEL_H_
#define QUORVINE_SUPPORT_LITERAL_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::literal {

// The 1-based position of the leftmost occurrence of `pattern` that begins at
// or after `start`, or 0. An empty text gives 0; otherwise a start beyond the
// end gives 0, an empty pattern gives `start`, a pattern longer than the rest
// gives 0. `start` must be at least 1 (the model aborts otherwise).
std::size_t find_first(std::size_t start, std::string_view text, std::string_view pattern);

// The first `n` bytes (the whole string when n reaches beyond it).
std::string left(std::string_view text, std::size_t n);
// From 1-based `start`, `length` bytes: empty when start lies beyond the end
// or length is 0, cut at the end of the string.
std::string mid(std::string_view text, std::size_t start, std::size_t length = std::string::npos);

// Line-break step (each CR LF, LF CR and lone LF, left to right, to one
// space; a lone CR stays), then NUL step.
std::string remove_line_breaks(std::string_view file_bytes);

// Deletes the first occurrence of `ad_line` (not empty) and searches again
// from position 1, until it no longer occurs.
std::string delete_occurrences(std::string text, std::string_view ad_line);

// Two passes over the list; each list line is cut to 80 bytes, an empty one
// stands for "fuckyouthisadschemeshit", then deleted as above.
std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines);

// For n = 6, 5, 4, 3, 2: every first run of n spaces becomes one space,
// searching again from position 1 after each replacement.
std::string collapse_space_runs(std::string_view text);

// The wrap loop with L, S and the done flag, the forced and normal cuts, and
// the last line. A line start with a 43-byte word followed by a space (first
// space at 44, L = 1) gets a forced cut at 43 as well.
std::vector<std::string> wrap_description(std::string_view text);

// Line breaks, the two passes, space runs, the wrap.
std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines);

// The keep-layout cut: the text up to its first byte 26 split into lines at
// CR LF, LF CR, a lone CR or a lone LF (each keeping its line end); the two
// passes run on each line alone; a line where something was deleted and only
// spaces are left is cut; each run of blank or cut lines with a cut line in
// it goes, leaving between two kept lines its first blank line that was not
// cut; the byte 26 and all after it kept.
std::string keep_layout(std::string_view file_bytes, const std::vector<std::string>& list_lines);

}  // namespace quorvine::literal

#endif  // QUORVINE_SUPPORT_LITERAL_MODEL_H_
