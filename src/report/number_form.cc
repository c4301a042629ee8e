#include "report/number_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quorvine::report {
namespace {

constexpr int kSignificantDigits = 7;

// The exponent as a sign and at least two digits: "+07", "-08", "+38".
std::string exponent_text(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace

std::string number_form(float value) {
  std::string out = std::signbit(value) && value != 0.0f ? "-" : " ";
  float magnitude = std::fabs(value);
  if (magnitude == 0.0f) return out + "0 ";
  if (!std::isfinite(magnitude)) return out + (std::isnan(magnitude) ? "NaN " : "Inf ");

  // "d.dddddde+XX": the value rounded to 7 significant digits, and the
  // exponent after that rounding (9,999,999.6 would carry into 1e+07).
  // printf rounds the float's exact value as to_chars would; to_chars with
  // a precision would bring in the maths library for its rounding mode. The
  // program never sets a locale, so the point is '.'.
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1,
                                   static_cast<double>(magnitude));
  std::string_view text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponent_part = text.substr(e + 1);
  if (!exponent_part.empty() && exponent_part.front() == '+') exponent_part.remove_prefix(1);
  std::from_chars(exponent_part.data(), exponent_part.data() + exponent_part.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  if (exponent >= kSignificantDigits || -exponent - 1 + count > kSignificantDigits) {
    out += digits.front();
    if (count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'E';
    out += exponent_text(exponent);
  } else if (exponent >= 0) {
    // Whole part of exponent + 1 digits, then the fraction if any.
    const int whole = exponent + 1;
    if (count <= whole) {
      out += digits;
      out.append(static_cast<std::size_t>(whole - count), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(whole));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(whole));
    }
  } else {
    out += '.';
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  out += ' ';
  return out;
}

}  // namespace quorvine::report
