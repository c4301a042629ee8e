// The description file's fixed facts, each written once here: its name, the
// byte that ends its text, and the bounds every layer holds it to.
#ifndef QUORVINE_BASE_DESCRIPTION_H_
#define QUORVINE_BASE_DESCRIPTION_H_

#include <cstddef>
#include <string_view>

#include "base/run_error.h"

namespace quorvine {

// The description file's name as the run writes it; every layer looks for it
// without regard to ASCII case.
inline constexpr char kDescriptionName[] = "file_id.diz";
// The name without its extension: "file_id".
inline constexpr std::string_view kDescriptionStem =
    std::string_view(kDescriptionName).substr(0, std::string_view(kDescriptionName).find('.'));

// Byte 26 ends a DOS text: what stands after the first one is not text.
inline constexpr char kEndMark = 26;

// The longest description text the run takes: it is loaded as one of the
// run's byte strings.
inline constexpr std::size_t kMaxDescriptionLength = kMaxStringLength;

// The most of a description file, or of an archive's entry, that is ever
// read or copied: more than the longest text, so one that is too long is
// still seen to be.
inline constexpr std::size_t kMaxDescriptionRead = 65536;

}  // namespace quorvine

#endif  // QUORVINE_BASE_DESCRIPTION_H_
