#include "archive/zip_headers.h"

#include <algorithm>
#include <limits>

#include "archive/byte_fields.h"

namespace quorvine::archive {
namespace {

constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

struct DirectoryPlace {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  bool zip64 = false;
};

// The directory's place from the end record at `end_at`, or from the ZIP64
// end record that the locator before it names.
std::optional<DirectoryPlace> directory_place(std::uint64_t end_at, const ReadAt& read_at) {
  const std::string end = read_at(end_at, kZipEndSize);
  if (end.size() != kZipEndSize || !has_zip_signature(end, 0, 5, 6)) return std::nullopt;
  // One disk only: the number of this disk and of the directory's disk.
  if (little(end, 4, 2) != 0 || little(end, 6, 2) != 0) return std::nullopt;
  DirectoryPlace place{little(end, 10, 2), little(end, 12, 4), little(end, 16, 4)};
  if (end_at < kZip64LocatorSize) return place;
  const std::string locator = read_at(end_at - kZip64LocatorSize, kZip64LocatorSize);
  if (locator.size() != kZip64LocatorSize || !has_zip_signature(locator, 0, 6, 7)) return place;
  const std::uint64_t record_at = little(locator, 8, 8);
  if (record_at > end_at - kZip64LocatorSize ||
      end_at - kZip64LocatorSize - record_at < kZip64EndSize) {
    return std::nullopt;
  }
  const std::string record = read_at(record_at, kZip64EndSize);
  if (record.size() != kZip64EndSize || !has_zip_signature(record, 0, 6, 6)) return std::nullopt;
  return DirectoryPlace{little(record, 32, 8), little(record, 40, 8), little(record, 48, 8), true};
}

// The saturated fields of a central header that its ZIP64 extra field
// holds, in their order there: uncompressed size, compressed size, local
// header offset. Each is put in `fields` where it is saturated; false when
// the extra field lacks one of them.
bool read_zip64_fields(std::string_view extra, const bool saturated[3], std::uint64_t fields[3]) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::uint64_t id = little(extra, at, 2);
    const std::size_t length = static_cast<std::size_t>(little(extra, at + 2, 2));
    if (extra.size() - at - 4 < length) return false;
    if (id == kZip64ExtraId) {
      std::size_t field = at + 4;
      for (int i = 0; i < 3; ++i) {
        if (!saturated[i]) continue;
        if (field + 8 > at + 4 + length) return false;
        fields[i] = little(extra, field, 8);
        field += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return !saturated[0] && !saturated[1] && !saturated[2];
}

std::optional<std::vector<CentralEntry>> parse_directory(std::string_view directory,
                                                         std::uint64_t base, std::uint64_t entries,
                                                         std::uint64_t file_size) {
  std::vector<CentralEntry> list;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    if (directory.size() - at < kCentralHeaderSize || !has_zip_signature(directory, at, 1, 2)) {
      return std::nullopt;
    }
    const std::size_t name_length = static_cast<std::size_t>(little(directory, at + 28, 2));
    const std::size_t extra_length = static_cast<std::size_t>(little(directory, at + 30, 2));
    const std::size_t comment_length = static_cast<std::size_t>(little(directory, at + 32, 2));
    const std::size_t total = kCentralHeaderSize + name_length + extra_length + comment_length;
    if (directory.size() - at < total) return std::nullopt;
    CentralEntry entry;
    entry.name = directory.substr(at + kCentralHeaderSize, name_length);
    entry.header = directory.substr(at, total);
    entry.crc = static_cast<std::uint32_t>(little(directory, at + 16, 4));
    entry.flags = static_cast<std::uint16_t>(little(directory, at + 8, 2));
    entry.method = static_cast<std::uint16_t>(little(directory, at + 10, 2));
    entry.dos_time = static_cast<std::uint16_t>(little(directory, at + kCentralTimeField, 2));
    entry.dos_date = static_cast<std::uint16_t>(little(directory, at + kCentralTimeField + 2, 2));
    entry.central_offset = base + at;
    std::uint64_t fields[3] = {little(directory, at + 24, 4), little(directory, at + 20, 4),
                               little(directory, at + 42, 4)};
    const bool saturated[3] = {fields[0] == 0xFFFFFFFF, fields[1] == 0xFFFFFFFF,
                               fields[2] == 0xFFFFFFFF};
    if ((saturated[1] || saturated[2]) &&
        !read_zip64_fields(directory.substr(at + kCentralHeaderSize + name_length, extra_length),
                           saturated, fields)) {
      return std::nullopt;
    }
    entry.uncompressed_size = fields[0];
    entry.compressed_size = fields[1];
    entry.local_offset = fields[2];
    if (entry.local_offset > base || base - entry.local_offset < kLocalHeaderSize) {
      return std::nullopt;  // every local header lies before the directory
    }
    list.push_back(std::move(entry));
    at += total;
  }
  if (at != directory.size() || base + at > file_size) return std::nullopt;
  return list;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

}  // namespace

std::optional<std::vector<CentralEntry>> read_central_directory(std::uint64_t size,
                                                                std::size_t comment_length,
                                                                const ReadAt& read_at) {
  std::optional<ZipDirectory> directory = read_zip_directory(size, comment_length, read_at);
  if (!directory) return std::nullopt;
  return std::move(directory->entries);
}

std::optional<ZipDirectory> read_zip_directory(std::uint64_t size, std::size_t comment_length,
                                               const ReadAt& read_at) {
  if (size < kZipEndSize || size - kZipEndSize < comment_length) return std::nullopt;
  const std::uint64_t end_at = size - kZipEndSize - comment_length;
  const std::string end = read_at(end_at, kZipEndSize);
  if (end.size() != kZipEndSize || little(end, 20, 2) != comment_length) return std::nullopt;
  const std::optional<DirectoryPlace> place = directory_place(end_at, read_at);
  if (!place || place->offset > end_at || place->size > end_at - place->offset) {
    return std::nullopt;
  }
  // Each entry takes at least a central header: a count beyond that is a lie.
  if (place->entries > place->size / kCentralHeaderSize) return std::nullopt;
  if (place->size > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  const std::string directory = read_at(place->offset, static_cast<std::size_t>(place->size));
  if (directory.size() != place->size) return std::nullopt;
  auto entries = parse_directory(directory, place->offset, place->entries, size);
  if (!entries) return std::nullopt;
  std::string end_record = read_at(end_at, kZipEndSize + comment_length);
  if (end_record.size() != kZipEndSize + comment_length) return std::nullopt;
  return ZipDirectory{std::move(*entries), place->offset, end_at, place->zip64,
                      std::move(end_record)};
}

std::optional<std::size_t> end_comment_length(std::uint64_t size, const ReadAt& read_at) {
  if (size < kZipEndSize) return std::nullopt;
  const std::uint64_t tail_at = size - std::min<std::uint64_t>(size, kZipEndSize + 0xFFFF);
  const std::string tail = read_at(tail_at, static_cast<std::size_t>(size - tail_at));
  if (tail.size() != size - tail_at) return std::nullopt;
  for (std::size_t at = tail.size() - kZipEndSize + 1; at-- > 0;) {
    if (has_zip_signature(tail, at, 5, 6) &&
        little(tail, at + 20, 2) == tail.size() - at - kZipEndSize) {
      return tail.size() - at - kZipEndSize;
    }
  }
  return std::nullopt;
}

EntryLayout entry_layout(const std::vector<CentralEntry>& entries, const ReadAt& read_at) {
  if (entries.empty()) return EntryLayout::kApart;
  std::uint64_t directory_at = entries.front().central_offset;
  for (const CentralEntry& entry : entries)
    directory_at = std::min(directory_at, entry.central_offset);
  struct Extent {
    std::uint64_t begin, end;
  };
  std::vector<Extent> extents;
  extents.reserve(entries.size());
  for (const CentralEntry& entry : entries) {
    const std::string header = read_at(entry.local_offset, kLocalHeaderSize);
    if (header.size() != kLocalHeaderSize || !has_zip_signature(header, 0, 3, 4)) {
      return EntryLayout::kUnreadable;
    }
    const std::uint64_t data_at =
        entry.local_offset + kLocalHeaderSize + little(header, 26, 2) + little(header, 28, 2);
    // Every offset is below the directory, so nothing here overflows.
    if (data_at > directory_at || entry.compressed_size > directory_at - data_at) {
      return EntryLayout::kOverlapping;
    }
    extents.push_back({entry.local_offset, data_at + entry.compressed_size});
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].begin < extents[i - 1].end) return EntryLayout::kOverlapping;
  }
  return EntryLayout::kApart;
}

bool is_local_header_of(std::string_view header, std::string_view name) {
  if (header.size() < kLocalHeaderSize || !has_zip_signature(header, 0, 3, 4)) return false;
  const std::size_t name_length = static_cast<std::size_t>(little(header, 26, 2));
  return name_length == name.size() && header.size() - kLocalHeaderSize >= name_length &&
         header.substr(kLocalHeaderSize, name_length) == name;
}

std::time_t dos_fields_as_utc(std::uint16_t dos_time, std::uint16_t dos_date) {
  // As struct tm holds them: a month of 0 is -1, that is December before.
  std::int64_t year = 1980 + (dos_date >> 9 & 127);
  std::int64_t month = (dos_date >> 5 & 15) - 1;
  const std::int64_t day = dos_date & 31;
  const std::int64_t hour = dos_time >> 11 & 31;
  const std::int64_t minute = dos_time >> 5 & 63;
  const std::int64_t second = dos_time << 1 & 62;
  if (month < 0) {
    month += 12;
    year -= 1;
  }
  year += month / 12;
  month %= 12;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month + 1), 1) + day - 1;
  return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

}  // namespace quorvine::archive
