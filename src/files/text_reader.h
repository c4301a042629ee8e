// Reading text files: the byte source with its end mark, the end test, the
// field reader and the line reader. They work on any ByteSource, so tests can
// feed them bytes from memory; file channels feed them from disk.
#ifndef QUORVINE_FILES_TEXT_READER_H_
#define QUORVINE_FILES_TEXT_READER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/run_error.h"

namespace quorvine::files {

// Bytes of an input channel. Data ends at the physical end or at the first
// byte 26, which stays unread; once the end is met, every later take meets it
// again and `data_left()` is false.
class ByteSource {
 public:
  // A list of a few hundred lines in one read, the whole of most files.
  static constexpr std::size_t kBufferSize = 16384;
  static constexpr int kEnd = -1;
  // `fill` puts up to `capacity` bytes at `buffer` and returns how many; 0
  // means the file has no further byte. It may throw RunError.
  using Fill = std::function<std::size_t(char* buffer, std::size_t capacity)>;

  explicit ByteSource(Fill fill) : fill_(std::move(fill)) {}

  // The next byte as 0..255, or kEnd.
  int take();
  // Puts back the byte just taken by take() (not kEnd).
  void put_back() { --pos_; }
  // Before the first take: passes `prefix` when the data starts with it
  // (within the first fill) and says whether it did.
  bool skip_prefix(std::string_view prefix);
  bool data_left() const { return data_left_; }

 private:
  Fill fill_;
  char buffer_[kBufferSize];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool data_left_ = true;
};

// The UTF-8 byte-order mark an editor may put at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The longest field or line the readers collect: one byte short of the
// longest string.
inline constexpr std::size_t kMaxCollected = kMaxStringLength - 1;

// True exactly when nothing but the end remains.
bool at_end(ByteSource& source);

// A line end is CR LF, LF CR, a CR alone or an LF alone, read left to right:
// at a CR, an LF right after it belongs to the same line end; at an LF, a CR
// right after it does. Text with CR LF line ends and text with LF-only line
// ends read the same.

// One comma- or line-separated field, with the quoting and trimming rules of
// the configuration and list files. A line end inside double quotes is
// collected like any byte. Fails with "Input past end of file" when
// the data ends before the field begins (also after leading spaces), with
// "Illegal function call" past kMaxCollected collected bytes. `site` identifies the
// operation in the report.
std::string read_field(ByteSource& source, Site site);

// One line up to its line end, nothing trimmed, NULs dropped. Same failures as read_field.
std::string read_line(ByteSource& source, Site site);

}  // namespace quorvine::files

#endif  // QUORVINE_FILES_TEXT_READER_H_
