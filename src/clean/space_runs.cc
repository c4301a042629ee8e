#include "clean/space_runs.h"

namespace quorvine::clean {

std::string collapse_space_runs(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool after_space = false;
  for (const char byte : text) {
    const bool space = byte == ' ';
    if (!(space && after_space)) collapsed.push_back(byte);
    after_space = space;
  }
  return collapsed;
}

}  // namespace quorvine::clean
