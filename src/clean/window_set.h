// A filter that proves an ad line absent from the text without searching it.
#ifndef QUORVINE_CLEAN_WINDOW_SET_H_
#define QUORVINE_CLEAN_WINDOW_SET_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// Whoever must hear of the 4-byte windows that an edit of a text creates
// (see OccurrenceRemover::remove_all).
class WindowSink {
 public:
  // The 4 bytes at `window` are a window of the edited text.
  virtual void add(const char* window) = 0;

 protected:
  ~WindowSink() = default;
};

// The 4-byte windows (runs of 4 consecutive bytes) of a text, hashed into a
// bit set sized to the text. The set may answer "maybe" for a window the text
// lacks (a hash collision, or a window of bytes since deleted), but never
// "no" for a window that was added. Whoever edits the text keeps it complete
// by adding every window that an edit creates (see OccurrenceRemover).
class WindowSet final : public WindowSink {
 public:
  static constexpr std::size_t kWindow = 4;

  // Holds every window of `text`.
  explicit WindowSet(std::string_view text);

  // Adds the window of the 4 bytes at `window`.
  void add(const char* window) override {
    const std::size_t slot = slot_of(window);
    bits_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
  }

  // False proves that `pattern` does not occur in a text whose every window
  // is in the set: one of its windows is missing. A pattern shorter than a
  // window cannot be ruled out and always gives true. Cost: at most one probe
  // per window of the pattern.
  bool may_contain(std::string_view pattern) const;

 private:
  std::size_t slot_of(const char* window) const;
  bool has(const char* window) const {
    const std::size_t slot = slot_of(window);
    return (bits_[slot >> 6] >> (slot & 63)) & 1;
  }

  int shift_ = 0;  // 32 minus the number of hash bits
  std::vector<std::uint64_t> bits_;
};

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_WINDOW_SET_H_
