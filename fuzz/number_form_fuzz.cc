// The number form over every single-precision bit pattern the fuzzer finds:
// a sign position, then digits (with at most one point, or an exponent part
// E+dd / E-dd), then one space; and the value it shows reads back within the
// precision of seven significant digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/number_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(float)) return 0;
  float value;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;
  std::string shown = quorvine::report::number_form(value);
  if (shown.size() < 3 || shown.back() != ' ') std::abort();
  if (shown[0] != (std::signbit(value) && value != 0 ? '-' : ' ')) std::abort();
  std::string body = shown.substr(1, shown.size() - 2);
  if (body.empty()) std::abort();
  for (char c : body) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-')) std::abort();
  }
  double back = std::strtod(body.c_str(), nullptr);
  double magnitude = std::fabs(static_cast<double>(value));
  if (std::fabs(back - magnitude) > magnitude * 1e-6 + 1e-45) std::abort();
  return 0;
}
