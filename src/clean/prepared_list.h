// An ad-line list read once and indexed, for cleaning many descriptions with
// it (the preview of a whole file area). Its memory grows with the list's
// bytes, never with the number of windows its lines hold.
#ifndef QUORVINE_CLEAN_PREPARED_LIST_H_
#define QUORVINE_CLEAN_PREPARED_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// A set of list line numbers (from 0), visited in increasing order while
// lines may still be added ahead of the visit.
class LineMarks {
 public:
  explicit LineMarks(std::size_t lines) : words_((lines + 63) / 64, 0) {}

  void clear();
  void mark(std::size_t line) { words_[line >> 6] |= std::uint64_t{1} << (line & 63); }
  // The first marked line at or after `from`, or npos.
  std::size_t next(std::size_t from) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  friend class PreparedList;
  std::vector<std::uint64_t> words_;
};

// The ad lines of a list, kept compactly: their bytes one after another in
// one buffer, each line an extent of it. The list reader (read_list_lines)
// makes one from a list file in the file's own buffer; a PreparedList takes
// it over.
struct ListText {
  struct Extent {
    std::uint64_t begin = 0;  // a list's bytes may pass 4 GiB where memory allows
    std::uint32_t size = 0;   // 0: an empty list line, which stands for kEmptyLineStandIn
  };
  ListText() = default;

  std::string bytes;
  std::vector<Extent> lines;

  // Appends the ad line `list_line` stands for.
  void add(std::string_view list_line);
  // The ad line of list line `index` (from 0).
  std::string_view ad_line(std::size_t index) const;
};

// The ad lines of a list, and an index that tells for a text which lines can
// occur in it at all. Each ad line of four bytes or more has one of its
// 4-byte windows as its anchor, picked to be rare in description text and
// shared by few other lines; a line can occur in a text only where its anchor
// does. Shorter lines can always occur.
//
// Built once (linear in the list; beside the list's bytes it holds about 44
// bytes per line), then only read: one PreparedList serves any number of
// descriptions, also from several threads.
class PreparedList {
 public:
  explicit PreparedList(ListText list);
  // The list lines as the line reader gave them.
  explicit PreparedList(const std::vector<std::string>& list_lines);
  PreparedList(const PreparedList&) = delete;
  PreparedList& operator=(const PreparedList&) = delete;

  std::size_t size() const { return ad_lines_.size(); }
  // The ad lines the list lines stand for (ad_line_view of each), in list order.
  const std::vector<std::string_view>& ad_lines() const { return ad_lines_; }

  // Marks every line that can occur in `text`: those shorter than a window
  // and those whose anchor is one of the text's windows. May mark a few
  // more; never leaves out one that occurs.
  void mark_candidates(std::string_view text, LineMarks& marks) const;
  // Marks the lines whose anchor is the window of the 4 bytes at `window`
  // (one that an edit created).
  void mark_window(const char* window, LineMarks& marks) const {
    if (has_bit(slot_of(load(window)))) mark_anchor(load(window), marks);
  }

 private:
  // Lines that share an anchor are listed together: members_[begin, end).
  struct Bucket {
    std::uint32_t window = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;  // 0: the bucket is empty
  };

  static std::uint32_t load(const char* window);
  static std::uint32_t hash(std::uint32_t window) { return window * 0x9E3779B1u; }
  std::size_t slot_of(std::uint32_t window) const { return hash(window) >> shift_; }
  bool has_bit(std::size_t slot) const { return (filter_[slot >> 6] >> (slot & 63)) & 1; }
  void mark_anchor(std::uint32_t window, LineMarks& marks) const;
  void build_index(std::vector<std::uint32_t> anchors);

  std::string bytes_;  // the ad lines' bytes
  std::vector<std::string_view> ad_lines_;
  std::vector<std::uint64_t> always_;  // the lines shorter than a window
  // One bit per hash slot, set where an anchor falls: most windows of a text
  // hit a clear bit and cost nothing more.
  int shift_ = 0;
  std::vector<std::uint64_t> filter_;
  // The anchors, by open addressing (a power of two, at most half full).
  int bucket_shift_ = 0;
  std::vector<Bucket> buckets_;
  std::vector<std::uint32_t> members_;
};

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_PREPARED_LIST_H_
