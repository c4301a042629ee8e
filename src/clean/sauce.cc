#include "clean/sauce.h"

#include <algorithm>

namespace quorvine::clean {
namespace {

// Offsets inside the 128-byte record.
constexpr std::size_t kFileSize = 90;
constexpr std::size_t kDataType = 94;
constexpr std::size_t kFileType = 95;
constexpr std::size_t kTInfo1 = 96;
constexpr std::size_t kTInfo2 = 98;
constexpr std::size_t kComments = 104;
constexpr std::size_t kCommentLine = 64;
constexpr std::string_view kCommentId = "COMNT";

std::uint16_t get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

SauceSplit split_sauce(std::string_view file) {
  SauceSplit split;
  std::size_t meta_begin = file.size();
  if (file.size() >= kSauceSize && file.substr(file.size() - kSauceSize, 7) == "SAUCE00") {
    const std::string_view record = file.substr(file.size() - kSauceSize);
    split.has_sauce = true;
    split.data_type = static_cast<std::uint8_t>(record[kDataType]);
    split.file_type = static_cast<std::uint8_t>(record[kFileType]);
    split.tinfo1 = get16(record, kTInfo1);
    split.tinfo2 = get16(record, kTInfo2);
    meta_begin = file.size() - kSauceSize;
    const std::size_t comments = static_cast<unsigned char>(record[kComments]);
    const std::size_t block = kCommentId.size() + comments * kCommentLine;
    if (comments > 0 && meta_begin >= block &&
        file.substr(meta_begin - block, kCommentId.size()) == kCommentId) {
      meta_begin -= block;
    }
  }
  const std::size_t data_end = std::min(file.substr(0, meta_begin).find('\x1a'), meta_begin);
  split.data = file.substr(0, data_end);
  split.tail = file.substr(data_end);
  return split;
}

bool sauce_says_ansi(const SauceSplit& split) {
  return !split.has_sauce || (split.data_type == 1 && split.file_type <= 1);
}

std::string sauce_tail_updated(const SauceSplit& split, std::size_t data_size,
                               std::size_t rows_removed) {
  std::string tail(split.tail);
  if (!split.has_sauce || tail.size() < kSauceSize) return tail;
  const std::size_t record = tail.size() - kSauceSize;
  put32(tail, record + kFileSize, static_cast<std::uint32_t>(data_size));
  if (split.tinfo2 != 0) {
    const std::size_t left =
        rows_removed >= split.tinfo2 ? 1 : std::max<std::size_t>(1, split.tinfo2 - rows_removed);
    put16(tail, record + kTInfo2, static_cast<std::uint16_t>(left));
  }
  return tail;
}

}  // namespace quorvine::clean
