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

// About how many lines hold each window, in a table of saturating byte
// counters indexed by a hash of the window: windows that share a counter are
// counted together, so a count is never less than the truth and seldom more.
// The table is at most 4 MiB whatever the list, so the counts cost a long
// list nothing in proportion to its windows. Only the choice of anchors reads
// them, and any choice finds every line.
class WindowCounts {
 public:
  explicit WindowCounts(std::size_t windows)
      : counts_(std::bit_ceil(std::clamp<std::size_t>(2 * windows, 16, kMaxSlots)), 0),
        shift_(32 - std::countr_zero(counts_.size())) {}

  void count(std::uint32_t window) {
    std::uint8_t& count = counts_[slot(window)];
    if (count < 255) ++count;
  }
  int get(std::uint32_t window) const { return counts_[slot(window)]; }

 private:
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 22;
  std::size_t slot(std::uint32_t window) const { return (window * 0x9E3779B1u) >> shift_; }

  std::vector<std::uint8_t> counts_;
  int shift_;
};

// The distinct windows of one ad line (at most 77), in `windows`; how many.
std::size_t distinct_windows(std::string_view ad_line, std::array<std::uint32_t, 80>& windows) {
  std::size_t n = 0;
  for (std::size_t at = 0; at + kWindow <= ad_line.size() && n < windows.size(); ++at) {
    std::uint32_t window;
    std::memcpy(&window, ad_line.data() + at, sizeof window);
    windows[n++] = window;
  }
  std::sort(windows.begin(), windows.begin() + n);
  return static_cast<std::size_t>(std::unique(windows.begin(), windows.begin() + n) -
                                  windows.begin());
}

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

void ListText::add(std::string_view list_line) {
  if (list_line.empty()) {
    lines.push_back(Extent{});
    return;
  }
  const std::string_view ad_line = ad_line_view(list_line);
  lines.push_back(
      Extent{static_cast<std::uint64_t>(bytes.size()), static_cast<std::uint32_t>(ad_line.size())});
  bytes.append(ad_line);
}

std::string_view ListText::ad_line(std::size_t index) const {
  const Extent& line = lines[index];
  if (line.size == 0) return kEmptyLineStandIn;
  return std::string_view(bytes).substr(static_cast<std::size_t>(line.begin), line.size);
}

namespace {

ListText list_text_of(const std::vector<std::string>& list_lines) {
  ListText text;
  for (const std::string& line : list_lines) text.add(line);
  return text;
}

}  // namespace

PreparedList::PreparedList(const std::vector<std::string>& list_lines)
    : PreparedList(list_text_of(list_lines)) {}

PreparedList::PreparedList(ListText list)
    : bytes_(std::move(list.bytes)), always_((list.lines.size() + 63) / 64, 0) {
  // The views are taken from bytes_ itself: a moved string may have moved
  // its bytes (a short one is kept inside the object).
  ad_lines_.reserve(list.lines.size());
  for (const ListText::Extent& line : list.lines) {
    ad_lines_.push_back(line.size == 0 ? kEmptyLineStandIn
                                       : std::string_view(bytes_).substr(
                                             static_cast<std::size_t>(line.begin), line.size));
  }
  std::vector<ListText::Extent>().swap(list.lines);

  std::size_t windows = 0;
  for (const std::string_view ad_line : ad_lines_) {
    if (ad_line.size() >= kWindow) windows += ad_line.size() - kWindow + 1;
  }
  // In how many lines each window occurs; how many lines have it as anchor.
  std::vector<std::uint32_t> anchors(ad_lines_.size(), 0);
  {
    WindowCounts lines_with(windows);
    WindowCounts sharers(windows);
    std::array<std::uint32_t, 80> line_windows;
    for (const std::string_view ad_line : ad_lines_) {
      const std::size_t n = distinct_windows(ad_line, line_windows);
      for (std::size_t i = 0; i < n; ++i) lines_with.count(line_windows[i]);
    }
    for (std::size_t line = 0; line < ad_lines_.size(); ++line) {
      const std::string_view ad_line = ad_lines_[line];
      if (ad_line.size() < kWindow) {
        always_[line >> 6] |= std::uint64_t{1} << (line & 63);
        continue;
      }
      int best_score = 0;
      for (std::size_t at = 0; at + kWindow <= ad_line.size(); ++at) {
        const std::uint32_t window = load(ad_line.data() + at);
        const int score =
            window_commonness(ad_line.data() + at) +
            kCostPerOtherLine * std::min(lines_with.get(window) - 1, kOtherLinesCounted) +
            kCostPerSharer * sharers.get(window);
        if (at == 0 || score < best_score) {
          best_score = score;
          anchors[line] = window;
        }
      }
      sharers.count(anchors[line]);
    }
  }
  build_index(std::move(anchors));
}

void PreparedList::build_index(std::vector<std::uint32_t> anchors) {
  // The anchored lines as (anchor, line) in one word each, sorted: the lines
  // of one anchor together, in list order.
  std::vector<std::uint64_t> order;
  for (std::size_t line = 0; line < anchors.size(); ++line) {
    if ((always_[line >> 6] >> (line & 63)) & 1) continue;
    order.push_back(std::uint64_t{anchors[line]} << 32 | line);
  }
  std::vector<std::uint32_t>().swap(anchors);
  std::sort(order.begin(), order.end());
  std::size_t distinct = 0;
  members_.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    members_[i] = static_cast<std::uint32_t>(order[i]);
    if (i == 0 || order[i] >> 32 != order[i - 1] >> 32) ++distinct;
  }
  auto anchor_at = [&](std::size_t i) { return static_cast<std::uint32_t>(order[i] >> 32); };

  const int bits = filter_bits_for(distinct);
  shift_ = 32 - bits;
  filter_.assign((std::size_t{1} << bits) / 64, 0);
  buckets_.assign(std::bit_ceil(std::max<std::size_t>(2 * distinct, 16)), Bucket{});
  bucket_shift_ = 32 - std::countr_zero(buckets_.size());
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t begin = 0; begin < order.size();) {
    const std::uint32_t window = anchor_at(begin);
    std::size_t end = begin + 1;
    while (end < order.size() && anchor_at(end) == window) ++end;
    const std::size_t slot = slot_of(window);
    filter_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    std::size_t at = hash(window) >> bucket_shift_;
    while (buckets_[at].end != 0) at = (at + 1) & mask;
    buckets_[at] =
        Bucket{window, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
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
