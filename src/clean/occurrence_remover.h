// Deleting every occurrence of one pattern, cascades included, in one scan.
#ifndef QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_
#define QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clean/window_set.h"

namespace quorvine::clean {

// Gives the result of "find the leftmost occurrence, delete it, search again
// from the start, until there is none" in time linear in the text. The text is
// scanned once from left to right into an output that works as a stack; an
// occurrence is deleted the moment its last byte arrives, and matching goes on
// from the state the output had before it, so an occurrence that a deletion
// forms across the seam is found as well (AB on AABB leaves nothing). A text
// without the pattern costs one search and is not touched.
//
// Holds scratch buffers only, reused from one call to the next.
class OccurrenceRemover {
 public:
  // Deletes every occurrence of `pattern` from `text` as above; an empty
  // pattern deletes nothing. When `windows` is given, every 4-byte window that
  // a deletion creates across a seam is added to it, so a set that held every
  // window of the text before still does after. True when something was
  // deleted.
  bool remove_all(std::string& text, std::string_view pattern, WindowSet* windows = nullptr);

 private:
  // failure_[i]: the length of the longest proper border of pattern[0..i].
  void build_failure(std::string_view pattern);
  // The index just past the first occurrence, or 0 when there is none.
  std::size_t find_end(std::string_view text, std::string_view pattern) const;

  std::vector<std::uint32_t> failure_;
  // states_[i]: how much of the pattern the output ends with, after its byte i.
  std::vector<std::uint32_t> states_;
};

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_
