// UTF-8 byte strings of the run and the UTF-16 strings of the Windows calls.
#ifndef QUORVINE_HOST_WIN32_TEXT_H_
#define QUORVINE_HOST_WIN32_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvine::host {

// The UTF-16 form of `utf8`; nothing when it is not valid UTF-8 (or holds a
// NUL), which no Windows name can be.
std::optional<std::wstring> widen(std::string_view utf8);

// The UTF-8 form of `wide`; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_WIN32_TEXT_H_
