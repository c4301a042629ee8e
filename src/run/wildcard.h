// The wildcards a Windows program expands itself in the names it is given:
// `*` (any run of characters, none too) and `?` (one character), matched
// without regard to ASCII case. Pure.
#ifndef QUORVINE_RUN_WILDCARD_H_
#define QUORVINE_RUN_WILDCARD_H_

#include <string_view>

namespace quorvine::run {

// True when `text` holds `*` or `?`.
bool has_wildcard(std::string_view text);

// True when `name` matches `pattern` as a whole.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_WILDCARD_H_
