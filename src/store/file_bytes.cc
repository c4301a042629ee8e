#include "store/file_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvine::store {
namespace {

constexpr std::size_t kHeldBlocks = FileBytes::kHeldBytes / FileBytes::kBlock;
// An ask longer than this is read straight into the caller's memory: the
// blocks it spans then always fit among those held.
constexpr std::size_t kLongestHeldAsk = FileBytes::kHeldBytes / 2;

}  // namespace

FileBytes::FileBytes(host::File file, const host::FileStatus& status)
    : file_(std::move(file)), status_(status) {}

FileBytes::FileBytes(host::File file) : file_(std::move(file)) {
  if (file_.is_open()) status_ = file_.status();
}

std::string FileBytes::read(std::uint64_t offset, std::size_t length, std::error_code& ec) {
  ec.clear();
  if (offset >= size()) return {};
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, size() - offset)),
                    '\0');
  bytes.resize(read(offset, bytes.data(), bytes.size(), ec));
  return bytes;
}

std::size_t FileBytes::read(std::uint64_t offset, char* data, std::size_t length,
                            std::error_code& ec) {
  ec.clear();
  if (offset >= size() || length == 0) return 0;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size() - offset));
  if (size() <= kWholeFile) return read_whole(offset, data, length, ec);
  if (length > kLongestHeldAsk) {
    const std::size_t got = file_.read_at(offset, data, length, ec);
    return ec ? 0 : got;
  }
  return read_blocks(offset, data, length, ec);
}

std::size_t FileBytes::read_whole(std::uint64_t offset, char* data, std::size_t length,
                                  std::error_code& ec) {
  if (!whole_read_) {
    whole_.resize(static_cast<std::size_t>(size()));
    const std::size_t got = file_.read_at(0, whole_.data(), whole_.size(), ec);
    if (ec) {
      std::string().swap(whole_);
      return 0;
    }
    whole_.resize(got);  // shorter when the file shrank since its status
    whole_read_ = true;
  }
  if (offset >= whole_.size()) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, whole_.size() - offset));
  std::memcpy(data, whole_.data() + offset, n);
  return n;
}

FileBytes::Block* FileBytes::held(std::uint64_t index) {
  for (Block& block : blocks_) {
    if (block.index == index) return &block;
  }
  return nullptr;
}

bool FileBytes::fill(std::uint64_t first, std::uint64_t last, std::error_code& ec) {
  const std::uint64_t from = first * kBlock;
  const std::uint64_t to = std::min<std::uint64_t>((last + 1) * kBlock, size());
  std::string piece(static_cast<std::size_t>(to - from), '\0');
  piece.resize(file_.read_at(from, piece.data(), piece.size(), ec));
  if (ec) return false;
  for (std::uint64_t index = first; index <= last; ++index) {
    const std::size_t at = static_cast<std::size_t>((index - first) * kBlock);
    Block block{index, ++uses_, at < piece.size() ? piece.substr(at, kBlock) : std::string()};
    if (blocks_.size() < kHeldBlocks) {
      blocks_.push_back(std::move(block));
      continue;
    }
    *std::min_element(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) {
      return a.last_use < b.last_use;
    }) = std::move(block);
  }
  return true;
}

std::size_t FileBytes::read_blocks(std::uint64_t offset, char* data, std::size_t length,
                                   std::error_code& ec) {
  const std::uint64_t first = offset / kBlock;
  const std::uint64_t last = (offset + length - 1) / kBlock;
  // The held blocks this ask needs are used now, so that none of them is
  // given up for another it needs.
  for (std::uint64_t index = first; index <= last; ++index) {
    if (Block* block = held(index)) block->last_use = ++uses_;
  }
  for (std::uint64_t index = first; index <= last;) {
    if (held(index) != nullptr) {
      ++index;
      continue;
    }
    std::uint64_t run_last = index;
    while (run_last < last && held(run_last + 1) == nullptr) ++run_last;
    if (!fill(index, run_last, ec)) return 0;
    index = run_last + 1;
  }
  std::size_t done = 0;
  for (std::uint64_t index = first; index <= last && done < length; ++index) {
    const Block* block = held(index);
    const std::size_t skip = index == first ? static_cast<std::size_t>(offset % kBlock) : 0;
    if (block == nullptr || block->bytes.size() <= skip) break;
    const std::size_t n = std::min(length - done, block->bytes.size() - skip);
    std::memcpy(data + done, block->bytes.data() + skip, n);
    done += n;
    if (block->bytes.size() < kBlock) break;  // the file ends in this block
  }
  return done;
}

}  // namespace quorvine::store
