#include "clean/occurrence_remover.h"

#include <array>
#include <cstring>

namespace quorvine::clean {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// How rare a byte is in description text, as a guess: the space and the
// frequent lower-case letters are everywhere, punctuation, control and high
// bytes are not.
constexpr int rarity_of(unsigned char byte) {
  if (byte == ' ') return 0;
  if (std::string_view("etaoinsrhl").find(static_cast<char>(byte)) != npos) return 1;
  if (byte >= 'a' && byte <= 'z') return 2;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return 3;
  if (byte >= 33 && byte <= 126) return 4;
  return 5;
}

constexpr std::array<std::uint8_t, 256> kRarity = [] {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = static_cast<std::uint8_t>(rarity_of(static_cast<unsigned char>(byte)));
  }
  return table;
}();

int rarity(unsigned char byte) { return kRarity[byte]; }

}  // namespace

void OccurrenceRemover::prepare(std::string_view pattern) {
  pattern_ = pattern;
  failure_.assign(pattern.size(), 0);
  std::uint32_t border = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (border > 0 && pattern[i] != pattern[border]) border = failure_[border - 1];
    if (pattern[i] == pattern[border]) ++border;
    failure_[i] = border;
  }
  anchor_ = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (rarity(static_cast<unsigned char>(pattern[i])) >
        rarity(static_cast<unsigned char>(pattern[anchor_]))) {
      anchor_ = i;
    }
  }
}

std::uint32_t OccurrenceRemover::step(std::uint32_t state, char byte) const {
  while (state > 0 && byte != pattern_[state]) state = failure_[state - 1];
  return byte == pattern_[state] ? state + 1 : 0;
}

std::size_t OccurrenceRemover::find_end(const char* bytes, std::size_t from,
                                        std::size_t size) const {
  const std::size_t m = pattern_.size();
  // Candidates are the places of the anchor byte, checked whole. Checking
  // may cost at most about twice the distance covered; a text that makes it
  // cost more (full of near misses) is left to the matcher, which reads each
  // byte once.
  std::size_t checked = 0;
  std::size_t start = from;
  while (start + m <= size) {
    const void* hit = std::memchr(bytes + start + anchor_, pattern_[anchor_], size - m + 1 - start);
    if (hit == nullptr) return npos;
    start = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes) - anchor_;
    if (std::memcmp(bytes + start, pattern_.data(), m) == 0) return start + m;
    checked += m;
    ++start;
    if (checked > 2 * (start - from) + 256) break;
  }
  if (start + m > size) return npos;
  std::uint32_t state = 0;
  for (std::size_t i = start; i < size; ++i) {
    state = step(state, bytes[i]);
    if (state == m) return i + 1;
  }
  return npos;
}

std::size_t OccurrenceRemover::find_end_from(const char* bytes, std::size_t from, std::size_t size,
                                             std::uint32_t state) const {
  // Step the matcher while the partial match still reaches back before
  // `from`: at most pattern-length bytes.
  std::size_t i = from;
  while (state > i - from && i < size) {
    state = step(state, bytes[i++]);
    if (state == pattern_.size()) return i;
  }
  if (state > i - from) return npos;  // the text ended inside the partial match
  // No occurrence starts before the partial match that lies in the new
  // bytes: search on from there.
  return find_end(bytes, i - state, size);
}

std::uint32_t OccurrenceRemover::state_after(const char* bytes, std::size_t size) const {
  const std::size_t tail = pattern_.size() - 1;
  std::uint32_t state = 0;
  for (std::size_t i = size > tail ? size - tail : 0; i < size; ++i) state = step(state, bytes[i]);
  return state;
}

std::size_t OccurrenceRemover::remove_all(std::string& text, std::string_view pattern,
                                          WindowSink* windows) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || m > n) return 0;
  char* const bytes = text.data();
  std::size_t end = (prepare(pattern), find_end(bytes, 0, n));
  if (end == npos) return 0;
  seams_.clear();
  std::size_t deleted = 0;

  // The kept bytes are moved to the front of the text; they never overtake
  // the byte being read, so reading and moving share one buffer.
  std::size_t kept = 0;
  std::size_t read = 0;
  while (end != npos) {
    if (kept != read) std::memmove(bytes + kept, bytes + read, end - read);
    kept += end - read - m;  // the occurrence is the last m bytes moved
    ++deleted;
    read = end;
    while (!seams_.empty() && seams_.back() > kept) seams_.pop_back();
    if (seams_.empty() || seams_.back() != kept) seams_.push_back(kept);
    // An occurrence that the deletion forms begins in the kept bytes with
    // the part of the pattern that they end with.
    const std::uint32_t state = state_after(bytes, kept);
    end = find_end_from(bytes, read, n, state);
  }
  std::memmove(bytes + kept, bytes + read, n - read);
  kept += n - read;
  text.resize(kept);

  if (windows != nullptr) {
    // The windows that hold the bytes on both sides of a seam are new.
    for (const std::size_t seam : seams_) {
      const std::size_t first =
          seam >= WindowSet::kWindow - 1 ? seam - (WindowSet::kWindow - 1) : 0;
      for (std::size_t at = first; at < seam && at + WindowSet::kWindow <= kept; ++at) {
        windows->add(bytes + at);
      }
    }
  }
  return deleted;
}

}  // namespace quorvine::clean
