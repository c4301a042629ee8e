#include "clean/occurrence_remover.h"

#include <cstring>

namespace quorvine::clean {

void OccurrenceRemover::build_failure(std::string_view pattern) {
  failure_.assign(pattern.size(), 0);
  std::uint32_t border = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (border > 0 && pattern[i] != pattern[border]) border = failure_[border - 1];
    if (pattern[i] == pattern[border]) ++border;
    failure_[i] = border;
  }
}

std::size_t OccurrenceRemover::find_end(std::string_view text, std::string_view pattern) const {
  const std::size_t m = pattern.size();
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::uint32_t state = 0;
  std::size_t i = 0;
  while (i < n) {
    if (state == 0) {
      // Nothing matched yet: jump to the next byte that can start a match.
      const void* hit = std::memchr(data + i, pattern[0], n - i);
      if (hit == nullptr) return 0;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
      state = 1;
    } else {
      const char byte = data[i++];
      while (state > 0 && byte != pattern[state]) state = failure_[state - 1];
      if (byte == pattern[state]) ++state;
    }
    if (state == m) return i;
  }
  return 0;
}

bool OccurrenceRemover::remove_all(std::string& text, std::string_view pattern,
                                   WindowSet* windows) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || m > n) return false;
  build_failure(pattern);
  const std::size_t first_end = find_end(text, pattern);
  if (first_end == 0) return false;

  // The output is written over the text itself: it never runs ahead of the
  // byte being read. Before the first occurrence it is the text unchanged,
  // but the states of those bytes are needed when deletions cascade back.
  states_.resize(n);
  char* const out = text.data();
  std::size_t size = 0;  // bytes in the output
  std::size_t seam = 0;  // where the latest deletion joined two pieces
  std::uint32_t state = 0;
  for (std::size_t read = 0; read < n; ++read) {
    const char byte = out[read];
    while (state > 0 && byte != pattern[state]) state = failure_[state - 1];
    if (byte == pattern[state]) ++state;
    out[size] = byte;
    states_[size] = state;
    ++size;
    if (state == m) {
      size -= m;
      state = size > 0 ? states_[size - 1] : 0;
      seam = size;
    } else if (windows != nullptr && size >= WindowSet::kWindow &&
               size - WindowSet::kWindow < seam) {
      // The window that ends with this byte spans the latest seam (no older
      // seam can lie further right), so it is new to the text.
      windows->add(out + size - WindowSet::kWindow);
    }
  }
  text.resize(size);
  return true;
}

}  // namespace quorvine::clean
