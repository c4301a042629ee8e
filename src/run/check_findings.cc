#include "run/check_findings.h"

namespace quorvine::run {

std::string finding_line(const Finding& finding) {
  const char* head = finding.verdict == Verdict::kOk     ? "ok      "
                     : finding.verdict == Verdict::kNote ? "note    "
                                                         : "problem ";
  return head + finding.text + "\n";
}

bool has_problem(const Findings& findings) {
  for (const Finding& f : findings) {
    if (f.verdict == Verdict::kProblem) return true;
  }
  return false;
}

std::string quoted(std::string_view bytes) {
  constexpr const char* kHexDigits = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    }
  }
  return out + "\"";
}

std::string numbers_list(const std::vector<std::size_t>& numbers, std::size_t shown) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size() && i < shown; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(numbers[i]);
  }
  if (numbers.size() > shown) out += " and " + std::to_string(numbers.size() - shown) + " more";
  return out;
}

}  // namespace quorvine::run
