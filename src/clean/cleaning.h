// The whole cleaning of one description file, from its bytes to the lines of
// the new description.
#ifndef QUORVINE_CLEAN_CLEANING_H_
#define QUORVINE_CLEAN_CLEANING_H_

#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// remove_line_breaks, the two passes of remove_ad_lines with `list_lines` (as
// the line reader delivers them, in file order), collapse_space_runs, then
// wrap_description. Returns the lines; never fails.
std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_CLEANING_H_
