// The ad-line list as a run will read it: how many lines and fields, and
// what in it does not work the way a sysop who wrote it may think.
#ifndef QUORVINE_RUN_CHECK_CHECK_LIST_H_
#define QUORVINE_RUN_CHECK_CHECK_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clean/prepared_list.h"
#include "run/check/check_findings.h"

namespace quorvine::run {

// Findings about the list's bytes, read with the run's own line and field
// readers: the line and field count (the total a run shows); a run that
// would stop at the count or a pass (problem); lines longer than 80 bytes,
// empty lines, repeated lines, lines ending in spaces, data after a byte 26,
// an empty list (notes). Every kind of line end (CR LF, LF, LF CR, CR) is
// one, as a run reads it.
// `cut_at`, when not 0, says the bytes are only the list's first `cut_at`.
// The bytes are taken over: the lines are read in their place.
Findings check_list(std::string bytes, std::size_t cut_at = 0);

// The list's lines as a run's passes read them from these bytes: up to the
// first byte 26, each line up to its line end, NULs dropped; kept as the ad
// lines they stand for, in the bytes' own buffer (an ad line is never longer
// than the bytes it was read from). A line of UTF-8 whose characters all
// have a CP437 glyph is followed by its CP437 form, as the passes use it.
// `file_lines`, when given, receives for each line kept the number (from 1)
// of the list's line it comes from. Throws the RunError a pass would meet.
clean::ListText read_list_lines(std::string bytes,
                                std::vector<std::uint32_t>* file_lines = nullptr);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CHECK_CHECK_LIST_H_
