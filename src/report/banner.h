// The five banner lines shown at the top of the screen when the run starts.
#ifndef QUORVINE_REPORT_BANNER_H_
#define QUORVINE_REPORT_BANNER_H_

#include <array>
#include <string>

namespace quorvine::report {

// Five lines of exactly 60 bytes in code page 437: four text lines padded
// with spaces to 59 bytes and closed by a full block (byte 219), then a line
// of 60 full blocks.
const std::array<std::string, 5>& banner_lines();

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_BANNER_H_
