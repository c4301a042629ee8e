// Cutting the listed ad lines out of the description.
//
// The list is applied in two passes; in each pass every list line, in file
// order, is deleted wherever it occurs until it no longer does, before the
// next line is taken. The run layer reads the list from its file for each
// pass and feeds the lines to an AdLinePass (see clean/cleaning.h).
#ifndef QUORVINE_CLEAN_AD_LIST_H_
#define QUORVINE_CLEAN_AD_LIST_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/occurrence_remover.h"
#include "clean/window_set.h"

namespace quorvine::clean {

// A list line longer than this stands for its first kAdLineCut bytes.
inline constexpr std::size_t kAdLineCut = 80;
// What an empty list line stands for.
inline constexpr std::string_view kEmptyLineStandIn = "fuckyouthisadschemeshit";

// The ad line a list line stands for: its first 80 bytes, nothing trimmed; an
// empty line gives kEmptyLineStandIn. Never empty.
std::string ad_line_from_list_line(std::string_view list_line);
// The same, as a view into `list_line` or into the stand-in literal.
inline std::string_view ad_line_view(std::string_view list_line) {
  if (list_line.empty()) return kEmptyLineStandIn;
  return list_line.substr(0, kAdLineCut);
}

// One removal pass over one text. The caller feeds the ad lines (already
// passed through ad_line_from_list_line) in list order. A line that the text
// provably lacks is passed over without a search, through a set of the text's
// 4-byte windows that is kept up to date across deletions; the result is
// always that of searching for every line. Building the set costs about as
// much as twenty plain searches, so it is built only after the first
// kSearchesBeforeFilter lines: a short list never pays for it.
class AdLinePass {
 public:
  // Lines of four bytes or more searched for before the window set is built.
  static constexpr std::size_t kSearchesBeforeFilter = 16;

  explicit AdLinePass(std::string text);
  // With the set built after `searches_before_filter` searches instead (0:
  // at the first line of four bytes or more).
  AdLinePass(std::string text, std::size_t searches_before_filter);

  // Deletes `ad_line` until it no longer occurs: exactly the result of
  // "search from position 1, delete the first occurrence, search again from
  // position 1", cascades across seams included. An empty `ad_line` deletes
  // nothing (the list never gives one). Returns the number of occurrences
  // deleted. Inline: with a long list most lines are ruled out by the filter
  // at once, and the call itself would then cost as much as the test.
  std::size_t remove(std::string_view ad_line) {
    if (ad_line.empty() || ad_line.size() > text_.size()) return 0;
    if (ad_line.size() >= WindowSet::kWindow) {
      if (!windows_ && searches_left_ > 0) {
        --searches_left_;
      } else {
        if (!windows_) build_filter();
        if (!windows_->may_contain(ad_line)) return 0;
      }
    }
    return remover_.remove_all(text_, ad_line, windows_ ? &*windows_ : nullptr);
  }

  const std::string& text() const { return text_; }
  // Hands the text over; the pass is then finished and holds nothing.
  std::string take_text();

 private:
  void build_filter();

  std::string text_;
  std::size_t searches_left_;  // before the window set is built
  std::optional<WindowSet> windows_;
  OccurrenceRemover remover_;
};

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_AD_LIST_H_
