// Collapsing the runs of spaces that line breaks and deleted ad lines leave.
#ifndef QUORVINE_CLEAN_SPACE_RUNS_H_
#define QUORVINE_CLEAN_SPACE_RUNS_H_

#include <string>
#include <string_view>

namespace quorvine::clean {

// Every maximal run of two or more spaces (byte 32 only; a TAB ends a run)
// becomes one space; everything else, a single leading or trailing space
// included, stays. One scan; never fails.
std::string collapse_space_runs(std::string_view text);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_SPACE_RUNS_H_
