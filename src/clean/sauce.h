// The SAUCE record that art files carry at their end: a 128-byte block
// starting "SAUCE00", an optional COMNT block of 64-byte comment lines before
// it, and a byte 26 before those that ends the text for the readers.
#ifndef QUORVINE_CLEAN_SAUCE_H_
#define QUORVINE_CLEAN_SAUCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvine::clean {

inline constexpr std::size_t kSauceSize = 128;

// A file split where its drawn data ends.
struct SauceSplit {
  // The data: the bytes before the first byte 26, or before the COMNT or
  // SAUCE block when there is no byte 26 ahead of them.
  std::string_view data;
  // Everything after the data (the byte 26, the comments, the record), to be
  // kept as it is.
  std::string_view tail;
  bool has_sauce = false;
  // The record's fields, when there is one.
  std::uint8_t data_type = 0;
  std::uint8_t file_type = 0;
  std::uint16_t tinfo1 = 0;  // the width of a character file, 0 when not given
  std::uint16_t tinfo2 = 0;  // its number of lines, 0 when not given
};

// The split of `file`. A record is there when the last 128 bytes start with
// "SAUCE00"; its COMNT block when the record counts comment lines and
// "COMNT" stands where they would start. Never fails.
SauceSplit split_sauce(std::string_view file);

// Whether the record, if any, describes text drawn with ANSI: DataType 1
// (character) with FileType 0 (ASCII) or 1 (ANSI). A file without a record
// is taken as ANSI.
bool sauce_says_ansi(const SauceSplit& split);

// `tail` (as split_sauce gave it, with a record) with the record's FileSize
// set to `data_size` and its line count, when not 0, lessened by
// `rows_removed` (at least 1 left); every other byte kept.
std::string sauce_tail_updated(const SauceSplit& split, std::size_t data_size,
                               std::size_t rows_removed);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_SAUCE_H_
