#include "clean/cleaning.h"

#include "clean/ad_list.h"
#include "clean/description_text.h"
#include "clean/description_writer.h"
#include "clean/space_runs.h"

namespace quorvine::clean {

std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines) {
  std::string text = remove_ad_lines(remove_line_breaks(file_bytes), list_lines);
  return wrap_description(collapse_space_runs(text));
}

}  // namespace quorvine::clean
