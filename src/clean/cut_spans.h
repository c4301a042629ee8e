// Where the removal passes cut: the bytes of a description file that its
// cleaning deletes, for a reader who wants to see them marked. Pure.
#ifndef QUORVINE_CLEAN_CUT_SPANS_H_
#define QUORVINE_CLEAN_CUT_SPANS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clean/description_text.h"

namespace quorvine::clean {

// The bytes of `file_bytes` that the removal passes delete, as increasing,
// disjoint, non-touching spans of the file (a deleted line break spans both
// of its bytes). `cutting_lines` are the list lines that cut, as they count
// (CleaningObserver::line_done's `ad_line`), each once in the order they cut,
// pass 1's before pass 2's: lines that cut nothing leave the text as it is,
// so these alone give the passes' result. Each line deletes as the removal
// does (leftmost occurrence first, searched again from the start), which an
// occurrence deleted the moment its last byte is read gives in one scan.
// `text_after`, when given, receives the text the passes leave.
std::vector<ByteSpan> cut_spans(std::string_view file_bytes,
                                std::span<const std::string_view> cutting_lines,
                                std::string* text_after = nullptr);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_CUT_SPANS_H_
