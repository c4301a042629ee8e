// Names and values as the program's messages show them: every byte outside
// printable ASCII as \xNN, so no argument, file name, configuration value or
// list line can steer the terminal.
#ifndef QUORVINE_REPORT_SHOWN_TEXT_H_
#define QUORVINE_REPORT_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvine::report {

// An argument as a message may show it: every byte outside printable ASCII
// as \xNN. A backslash stays one (a Windows path reads as it was given).
std::string shown_argument(std::string_view arg);

// `bytes` in double quotes, shown as shown_argument shows them.
std::string quoted(std::string_view bytes);

// A count with its digits in groups of three: "32,767".
std::string grouped(std::size_t count);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_SHOWN_TEXT_H_
