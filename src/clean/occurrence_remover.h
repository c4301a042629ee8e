// Deleting every occurrence of one pattern, cascades included, in one scan.
#ifndef QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_
#define QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clean/window_set.h"

namespace quorvine::clean {

// Gives the result of "find the leftmost occurrence, delete it, search again
// from the start, until there is none" in time linear in the text. The text is
// read once from left to right and compacted in place, the kept part working
// as a stack: an occurrence is deleted the moment its last byte is read, and
// matching goes on from how much of the pattern the kept part then ends with,
// so an occurrence that a deletion forms across the seam is found as well (AB
// on AABB leaves nothing). A text without the pattern costs one search and is
// not touched.
//
// The search for the next occurrence starts from the pattern's rarest-looking
// byte and checks the candidates it finds whole; where near misses make that
// dear, it falls back to a matcher that reads each byte once, so the cost
// stays linear whatever the text.
//
// Holds only the working state of the call in progress (the matcher tables,
// the seams), kept to be reused by the next call.
class OccurrenceRemover {
 public:
  // Deletes every occurrence of `pattern` from `text` as above; an empty
  // pattern deletes nothing. When `windows` is given, every 4-byte window that
  // the deletions create across a seam is added to it, so a set that held
  // every window of the text before still does after. Returns the number
  // of occurrences deleted, cascades included.
  std::size_t remove_all(std::string& text, std::string_view pattern,
                         WindowSink* windows = nullptr);

 private:
  // Sets up the matcher for `pattern`: the failure table and the anchor.
  void prepare(std::string_view pattern);
  // One matcher step: `state` bytes of the pattern were matched, `byte`
  // comes next.
  std::uint32_t step(std::uint32_t state, char byte) const;
  // The index just past the end of the first occurrence that starts at or
  // after `from` in bytes[0, size), or npos.
  std::size_t find_end(const char* bytes, std::size_t from, std::size_t size) const;
  // As find_end, but the bytes before `from` already match the first `state`
  // bytes of the pattern (the kept bytes end with them).
  std::size_t find_end_from(const char* bytes, std::size_t from, std::size_t size,
                            std::uint32_t state) const;
  // How much of the pattern the first `size` bytes end with. Only their last
  // pattern-length-minus-one bytes count, as they hold no occurrence.
  std::uint32_t state_after(const char* bytes, std::size_t size) const;

  std::string_view pattern_;
  // failure_[i]: the length of the longest proper border of pattern[0..i].
  std::vector<std::uint32_t> failure_;
  // The pattern byte searched for first: the one likely rarest in text.
  std::size_t anchor_ = 0;
  // The places where deletions joined the kept bytes, increasing.
  std::vector<std::size_t> seams_;
};

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_OCCURRENCE_REMOVER_H_
