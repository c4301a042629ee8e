// How the screen writes a number: the ad-line total and the pass number.
#ifndef QUORVINE_REPORT_NUMBER_FORM_H_
#define QUORVINE_REPORT_NUMBER_FORM_H_

#include <string>

namespace quorvine::report {

// A sign position (a space, or "-" for a negative value), the value rounded
// to 7 significant digits without leading or trailing zeros, and one space:
// 12 -> " 12 ", 0 -> " 0 ", -3 -> "-3 ", 0.5 -> " .5 ". From 10,000,000 on,
// and for values too small to show in 7 places after the point, the
// exponent form: 1E+07 -> " 1E+07 ", 12,345,678 -> " 1.234568E+07 ",
// 0.00000005 -> " 5E-08 ". Never depends on the locale.
std::string number_form(float value);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_NUMBER_FORM_H_
