#include "unpack/unshrink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "unpack/bit_reader.h"

namespace quorvine::unpack {
namespace {

constexpr unsigned kFirstCodeSize = 9;
constexpr unsigned kLastCodeSize = 13;
constexpr unsigned kCodes = 1u << kLastCodeSize;
constexpr unsigned kControl = 256;     // followed by one of the two below
constexpr unsigned kGrow = 1;          // the code size goes up by one
constexpr unsigned kPartialClear = 2;  // the table's leaves are freed
constexpr unsigned kFirstFree = 257;
constexpr std::int16_t kNone = -1;

// The code table: every code above 256 is a prefix code and one byte.
struct Table {
  std::array<std::int16_t, kCodes> prefix;
  std::array<std::uint8_t, kCodes> suffix;
  std::array<bool, kCodes> used;
  unsigned next_free = kFirstFree;  // kCodes when the table is full

  Table() {
    prefix.fill(kNone);
    used.fill(false);
    for (unsigned c = 0; c < 256; ++c) {
      suffix[c] = static_cast<std::uint8_t>(c);
      used[c] = true;
    }
  }

  void find_next_free(unsigned from) {
    next_free = from;
    while (next_free < kCodes && used[next_free]) ++next_free;
  }

  // Frees every code that is no other code's prefix; a freed code keeps its
  // string until it is given again.
  void clear_leaves() {
    std::array<bool, kCodes> is_prefix{};
    for (unsigned c = kFirstFree; c < kCodes; ++c) {
      if (used[c] && prefix[c] >= 0) is_prefix[static_cast<unsigned>(prefix[c])] = true;
    }
    for (unsigned c = kFirstFree; c < kCodes; ++c) {
      if (!is_prefix[c]) used[c] = false;
    }
    find_next_free(kFirstFree);
  }

  // Writes the string of `code` backwards from `end` and returns where it
  // begins, or null when its prefixes loop or run past `limit` bytes.
  std::uint8_t* spell(unsigned code, std::uint8_t* end, std::size_t limit) const {
    std::uint8_t* at = end;
    for (std::size_t steps = 0; steps < limit; ++steps) {
      *--at = suffix[code];
      if (prefix[code] < 0) return at;
      code = static_cast<unsigned>(prefix[code]);
    }
    return nullptr;
  }
};

// What the command after a control code does: grow the code size or free
// the table's leaves; any other command is malformed data.
enum class Command { kDone, kTruncated, kMalformed };

Command run_command(BitReader& bits, unsigned& code_size, Table& table) {
  const unsigned command = bits.read(code_size);
  if (bits.overrun()) return Command::kTruncated;
  if (command == kGrow && code_size < kLastCodeSize) {
    ++code_size;
    return Command::kDone;
  }
  if (command != kPartialClear) return Command::kMalformed;
  table.clear_leaves();
  return Command::kDone;
}

// Writes the string of the table's `code` at `next`, as much of it as fits
// before `end`, and gives its first byte in `first`; nullptr when the code
// stands for no string. `spelled_end` ends the scratch space it is spelled in.
char* write_string(Table& table, unsigned code, std::uint8_t* spelled_end, char* next, char* end,
                   std::uint8_t& first) {
  if (!table.used[code]) return nullptr;
  const std::uint8_t* spelled_begin = table.spell(code, spelled_end, kCodes);
  if (spelled_begin == nullptr) return nullptr;
  first = *spelled_begin;
  const std::size_t length =
      std::min<std::size_t>(spelled_end - spelled_begin, static_cast<std::size_t>(end - next));
  std::copy_n(spelled_begin, length, next);
  return next + length;
}

// The next free code, if the table has one, taken for the previous string
// (`previous`, whose first byte is `previous_first`) and one byte more,
// which end_entry gives it; until then it holds the previous string's first.
unsigned begin_entry(Table& table, int previous, std::uint8_t previous_first) {
  const unsigned slot = table.next_free;
  if (slot < kCodes) {
    table.prefix[slot] = static_cast<std::int16_t>(previous);
    table.suffix[slot] = previous_first;
    table.used[slot] = true;
  }
  return slot;
}

void end_entry(Table& table, unsigned slot, std::uint8_t first) {
  if (slot >= kCodes) return;
  table.suffix[slot] = first;
  table.find_next_free(slot + 1);
}

}  // namespace

Unpacked unshrink(std::string_view input, std::size_t size, std::size_t cap) {
  Unpacked result;
  const std::size_t limit = std::min(size, cap);
  const Outcome finished = size > cap ? Outcome::kCapped : Outcome::kComplete;
  const auto table = std::make_unique<Table>();
  // A string holds at most one byte per code the table can give.
  const auto spelled = std::make_unique<std::array<std::uint8_t, kCodes>>();
  std::uint8_t* const spelled_end = spelled->data() + spelled->size();

  BitReader bits(input);
  std::string& out = result.bytes;
  out.resize(limit);
  char* const begin = out.data();
  char* const end = begin + limit;
  char* next = begin;
  unsigned code_size = kFirstCodeSize;
  int previous = kNone;
  std::uint8_t previous_first = 0;  // the first byte of the previous code's string
  result.outcome = Outcome::kMalformed;
  while (next != end) {
    const unsigned code = bits.read(code_size);
    if (bits.overrun()) {
      result.outcome = Outcome::kTruncated;
      break;
    }
    if (code == kControl) {
      const Command done = run_command(bits, code_size, *table);
      if (done == Command::kTruncated) result.outcome = Outcome::kTruncated;
      if (done != Command::kDone) break;
      continue;
    }
    if (previous == kNone) {  // the first code is a byte of its own
      if (code > 255) break;
      *next++ = static_cast<char>(code);
      previous = static_cast<int>(code);
      previous_first = static_cast<std::uint8_t>(code);
      continue;
    }
    // The previous string and one byte more take the next free code, as the
    // encoder gave it when it wrote the previous code. The byte is the first
    // of this code's string, which may run through the new code itself (the
    // code being defined, or one hung below it): its first byte is then the
    // previous string's, and that is what it holds while this one is spelled.
    const unsigned slot = begin_entry(*table, previous, previous_first);
    std::uint8_t first = 0;
    if (code < 256) {  // a byte, the commonest code
      first = static_cast<std::uint8_t>(code);
      *next++ = static_cast<char>(code);
    } else {
      char* const written = write_string(*table, code, spelled_end, next, end, first);
      if (written == nullptr) break;
      next = written;
    }
    end_entry(*table, slot, first);
    previous = static_cast<int>(code);
    previous_first = first;
  }
  if (next == end) result.outcome = finished;
  out.resize(static_cast<std::size_t>(next - begin));
  return result;
}

}  // namespace quorvine::unpack
