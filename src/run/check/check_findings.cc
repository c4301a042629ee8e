#include "run/check/check_findings.h"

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
