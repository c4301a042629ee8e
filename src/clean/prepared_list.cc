#include "clean/prepared_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "clean/ad_list.h"
#include "clean/window_set.h"

namespace quorvine::clean {
namespace {

constexpr std::size_t kWindow = WindowSet::kWindow;

// How common a byte is in description text, as a guess: spaces and the
// frequent lower-case letters are everywhere; capitals, digits and the usual
// punctuation less so; other punctuation, control and high bytes seldom.
constexpr int commonness_of(unsigned char byte) {
  if (byte == ' ') return 6;
  if (std::string_view("etaoinsrhl").find(static_cast<char>(byte)) != std::string_view::npos) {
    return 4;
  }
  if (byte >= 'a' && byte <= 'z') return 3;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return 2;
  if (std::string_view(".,-:'!()/").find(static_cast<char>(byte)) != std::string_view::npos) {
    return 2;
  }
  return 1;
}

constexpr std::array<std::int8_t, 256> kCommonness = [] {
  std::array<std::int8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = static_cast<std::int8_t>(commonness_of(static_cast<unsigned char>(byte)));
  }
  return table;
}();

int commonness(unsigned char byte) { return kCommonness[byte]; }

// A count per window, by open addressing, for at most `windows` windows.
class WindowCounts {
 public:
  explicit WindowCounts(std::size_t windows)
      : slots_(std::bit_ceil(std::max<std::size_t>(2 * windows, 16))),
        shift_(32 - std::countr_zero(slots_.size())) {}

  // Counts `window` once for each `owner` (a line) that has it.
  void count(std::uint32_t window, std::size_t owner) {
    Slot& slot = find(window);
    if (slot.used && slot.last_owner == owner) return;
    slot.used = true;
    slot.window = window;
    slot.last_owner = owner;
    ++slot.count;
  }
  int get(std::uint32_t window) { return find(window).count; }

 private:
  struct Slot {
    std::uint32_t window = 0;
    bool used = false;
    int count = 0;
    std::size_t last_owner = 0;
  };
  Slot& find(std::uint32_t window) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (window * 0x9E3779B1u) >> shift_;
    while (slots_[at].used && slots_[at].window != window) at = (at + 1) & mask;
    return slots_[at];
  }

  std::vector<Slot> slots_;
  int shift_;
};

// How common the window at `bytes` is likely to be: the sum over its bytes,
// more for a run of one byte (rules of dashes, spaces, box characters), less
// for a lower-case letter followed by a capital (the studly caps of ads).
int window_commonness(const char* bytes) {
  int score = 0;
  bool one_byte = true;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    score += commonness(byte);
    if (i > 0) {
      const auto before = static_cast<unsigned char>(bytes[i - 1]);
      one_byte = one_byte && byte == before;
      if (before >= 'a' && before <= 'z' && byte >= 'A' && byte <= 'Z') score -= 2;
    }
  }
  return one_byte ? score + 8 : score;
}

// A window found in many lines of the list (the common part of a family of
// lines) makes a poor anchor; one already taken as an anchor, poorer still,
// since every line that shares an anchor is searched whenever it occurs.
constexpr int kCostPerOtherLine = 2;
constexpr int kOtherLinesCounted = 16;
constexpr int kCostPerSharer = 3;

// About 64 filter bits per anchor, so that a text's windows seldom hit a set
// bit by chance.
int filter_bits_for(std::size_t anchors) {
  int bits = 12;
  while (bits < 22 && (std::size_t{1} << bits) < anchors * 64) ++bits;
  return bits;
}

}  // namespace

void LineMarks::clear() { std::fill(words_.begin(), words_.end(), 0); }

std::size_t LineMarks::next(std::size_t from) const {
  std::size_t word = from >> 6;
  if (word >= words_.size()) return npos;
  std::uint64_t bits = words_[word] & (~std::uint64_t{0} << (from & 63));
  while (bits == 0) {
    if (++word >= words_.size()) return npos;
    bits = words_[word];
  }
  return (word << 6) + static_cast<std::size_t>(std::countr_zero(bits));
}

std::uint32_t PreparedList::load(const char* window) {
  std::uint32_t word;
  std::memcpy(&word, window, sizeof word);
  return word;
}

PreparedList::PreparedList(std::vector<std::string> list_lines)
    : lines_(std::move(list_lines)), always_((lines_.size() + 63) / 64, 0) {
  ad_lines_.reserve(lines_.size());
  for (const std::string& line : lines_) ad_lines_.push_back(ad_line_view(line));

  std::size_t windows = 0;
  for (const std::string_view ad_line : ad_lines_) {
    if (ad_line.size() >= kWindow) windows += ad_line.size() - kWindow + 1;
  }
  // In how many lines each window occurs; how many lines have it as anchor.
  WindowCounts lines_with(windows);
  WindowCounts sharers(windows);
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    const std::string_view ad_line = ad_lines_[line];
    for (std::size_t at = 0; at + kWindow <= ad_line.size(); ++at) {
      lines_with.count(load(ad_line.data() + at), line);
    }
  }

  std::vector<std::uint32_t> anchors(lines_.size(), 0);
  std::vector<bool> anchored(lines_.size(), false);
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    const std::string_view ad_line = ad_lines_[line];
    if (ad_line.size() < kWindow) {
      always_[line >> 6] |= std::uint64_t{1} << (line & 63);
      continue;
    }
    int best_score = 0;
    for (std::size_t at = 0; at + kWindow <= ad_line.size(); ++at) {
      const std::uint32_t window = load(ad_line.data() + at);
      const int score = window_commonness(ad_line.data() + at) +
                        kCostPerOtherLine * std::min(lines_with.get(window) - 1, kOtherLinesCounted) +
                        kCostPerSharer * sharers.get(window);
      if (!anchored[line] || score < best_score) {
        anchored[line] = true;
        best_score = score;
        anchors[line] = window;
      }
    }
    sharers.count(anchors[line], line);
  }
  build_index(anchors, anchored);
}

void PreparedList::build_index(const std::vector<std::uint32_t>& anchors,
                               const std::vector<bool>& anchored) {
  std::vector<std::uint32_t> order;
  for (std::size_t line = 0; line < anchors.size(); ++line) {
    if (anchored[line]) order.push_back(static_cast<std::uint32_t>(line));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return anchors[a] < anchors[b]; });
  members_ = order;

  const int bits = filter_bits_for(order.size());
  shift_ = 32 - bits;
  filter_.assign((std::size_t{1} << bits) / 64, 0);
  buckets_.assign(std::bit_ceil(std::max<std::size_t>(2 * order.size(), 16)), Bucket{});
  bucket_shift_ = 32 - std::countr_zero(buckets_.size());
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t begin = 0; begin < order.size();) {
    const std::uint32_t window = anchors[order[begin]];
    std::size_t end = begin + 1;
    while (end < order.size() && anchors[order[end]] == window) ++end;
    const std::size_t slot = slot_of(window);
    filter_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    std::size_t at = hash(window) >> bucket_shift_;
    while (buckets_[at].end != 0) at = (at + 1) & mask;
    buckets_[at] = Bucket{window, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    begin = end;
  }
}

void PreparedList::mark_anchor(std::uint32_t window, LineMarks& marks) const {
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t at = hash(window) >> bucket_shift_; buckets_[at].end != 0;
       at = (at + 1) & mask) {
    const Bucket& bucket = buckets_[at];
    if (bucket.window != window) continue;
    for (std::uint32_t i = bucket.begin; i < bucket.end; ++i) marks.mark(members_[i]);
    return;
  }
}

void PreparedList::mark_candidates(std::string_view text, LineMarks& marks) const {
  for (std::size_t i = 0; i < always_.size(); ++i) marks.words_[i] |= always_[i];
  if (members_.empty()) return;
  const char* bytes = text.data();
  for (std::size_t at = 0; at + kWindow <= text.size(); ++at) {
    const std::uint32_t window = load(bytes + at);
    if (has_bit(slot_of(window))) mark_anchor(window, marks);
  }
}

}  // namespace quorvine::clean
