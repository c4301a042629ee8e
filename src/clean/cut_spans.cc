#include "clean/cut_spans.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorvine::clean {

std::vector<ByteSpan> cut_spans(std::string_view file_bytes,
                                std::span<const std::string_view> cutting_lines,
                                std::string* text_after) {
  std::vector<ByteSpan> origins;
  std::string text = remove_line_breaks(file_bytes, origins);
  // at[i]: the index in the text before the passes of text[i].
  std::vector<std::uint32_t> at(text.size());
  for (std::size_t i = 0; i < at.size(); ++i) at[i] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> deleted;
  std::string kept;
  std::vector<std::uint32_t> kept_at;
  for (const std::string_view line : cutting_lines) {
    const std::size_t size = line.size();
    if (size == 0 || size > text.size()) continue;
    kept.clear();
    kept_at.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      kept.push_back(text[i]);
      kept_at.push_back(at[i]);
      if (kept.size() >= size && kept.back() == line.back() &&
          std::memcmp(kept.data() + kept.size() - size, line.data(), size) == 0) {
        deleted.insert(deleted.end(), kept_at.end() - static_cast<std::ptrdiff_t>(size),
                       kept_at.end());
        kept.resize(kept.size() - size);
        kept_at.resize(kept_at.size() - size);
      }
    }
    text.swap(kept);
    at.swap(kept_at);
  }
  if (text_after) *text_after = std::move(text);

  std::sort(deleted.begin(), deleted.end());
  std::vector<ByteSpan> spans;
  for (const std::uint32_t index : deleted) {
    const ByteSpan& origin = origins[index];
    if (!spans.empty() && spans.back().end == origin.begin) {
      spans.back().end = origin.end;
    } else {
      spans.push_back(origin);
    }
  }
  return spans;
}

}  // namespace quorvine::clean
