// What --check says: findings, each one line that starts with "ok", "note"
// or "problem".
#ifndef QUORVINE_RUN_CHECK_CHECK_FINDINGS_H_
#define QUORVINE_RUN_CHECK_CHECK_FINDINGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace quorvine::run {

enum class Verdict { kOk, kNote, kProblem };

struct Finding {
  Verdict verdict;
  std::string text;
  friend bool operator==(const Finding&, const Finding&) = default;
};

using Findings = std::vector<Finding>;

// "ok      text", "note    text", "problem text", ending in LF.
std::string finding_line(const Finding& finding);

bool has_problem(const Findings& findings);

// "3, 7, 12" for at most `shown` numbers, then " and N more".
std::string numbers_list(const std::vector<std::size_t>& numbers, std::size_t shown = 10);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CHECK_CHECK_FINDINGS_H_
