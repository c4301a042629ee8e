#include "archive/zip_splice.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

#include "archive/byte_fields.h"

namespace quorvine::archive {
namespace {

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint64_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint64_t kSaturated16 = 0xFFFF;
constexpr std::uint16_t kDescriptorFlag = 0x0008;
// Of an old entry's flags, a new one keeps all but encryption, the
// compression options, the data descriptor, patched data, strong encryption
// and the masked directory.
constexpr std::uint16_t kKeptFlags = 0xDF80;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;

void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void append(std::string& bytes, std::uint64_t value, std::size_t width) {
  bytes.append(width, '\0');
  put(bytes, bytes.size() - width, value, width);
}

// The extra field's blocks but the ZIP64 one, and that one's body; nothing
// when the blocks do not fill the field exactly.
struct SplitExtra {
  std::string others;
  std::string zip64;
};
std::optional<SplitExtra> split_extra(std::string_view extra) {
  SplitExtra split;
  std::size_t at = 0;
  while (at < extra.size()) {
    if (extra.size() - at < 4) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(little(extra, at + 2, 2));
    if (extra.size() - at - 4 < length) return std::nullopt;
    if (little(extra, at, 2) == kZip64ExtraId) {
      split.zip64 = extra.substr(at + 4, length);
    } else {
      split.others += extra.substr(at, 4 + length);
    }
    at += 4 + length;
  }
  return split;
}

// The length of the data descriptor at the start of `tail` for `entry`:
// with or without its signature, with 4- or 8-byte sizes, its CRC and sizes
// those of the directory. 0 when none of the forms fits.
std::size_t descriptor_length(std::string_view tail, const CentralEntry& entry) {
  for (const bool signed_form : {true, false}) {
    const std::size_t base = signed_form ? 4 : 0;
    if (signed_form && !has_zip_signature(tail, 0, 7, 8)) continue;
    for (const std::size_t width : {4, 8}) {
      const std::size_t length = base + 4 + 2 * width;
      if (tail.size() < length) continue;
      if (little(tail, base, 4) == entry.crc &&
          little(tail, base + 4, width) == entry.compressed_size &&
          little(tail, base + 4 + width, width) == entry.uncompressed_size) {
        return length;
      }
    }
  }
  return 0;
}

std::string deflated(std::string_view bytes) {
  z_stream stream{};
  int status =
      deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  if (status != Z_OK) throw std::bad_alloc();  // a broken zlib: nothing to write
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::bad_alloc();
  return out;
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A new entry's local header and data, and the fields its central header takes.
struct NewEntry {
  std::string local_and_data;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
};

std::optional<NewEntry> new_entry(const SplicedEntry& old, std::string_view content) {
  const std::string data = deflated(content);
  NewEntry entry;
  entry.flags = static_cast<std::uint16_t>(little(old.local, 6, 2) & kKeptFlags);
  entry.crc = crc_of(content);
  entry.compressed = data.size();
  entry.size = content.size();
  const std::size_t name_length = static_cast<std::size_t>(little(old.local, 26, 2));
  const std::size_t extra_length = static_cast<std::size_t>(little(old.local, 28, 2));
  // A local extra field that does not hold together is not kept.
  const std::optional<SplitExtra> extra =
      split_extra(std::string_view(old.local).substr(kLocalHeaderSize + name_length, extra_length));
  std::string header = old.local.substr(0, kLocalHeaderSize + name_length);
  put(header, 4, kVersionDeflate, 2);
  put(header, 6, entry.flags, 2);
  put(header, 8, kDeflated, 2);
  put(header, 14, entry.crc, 4);
  put(header, 18, entry.compressed, 4);
  put(header, 22, entry.size, 4);
  put(header, 28, extra ? extra->others.size() : 0, 2);
  if (extra) header += extra->others;
  entry.local_and_data = std::move(header) + data;
  return entry;
}

// The central header `old` (as stored) with its local header at `offset`,
// and for a new entry its fields; nothing when its extra field cannot hold
// what it must.
std::optional<std::string> central_header(const CentralEntry& old, std::uint64_t offset,
                                          const NewEntry* changed) {
  std::string header = old.header;
  const std::size_t name_length = static_cast<std::size_t>(little(header, 28, 2));
  const std::size_t extra_length = static_cast<std::size_t>(little(header, 30, 2));
  const std::size_t extra_at = 46 + name_length;
  const bool was_saturated[4] = {
      little(header, 24, 4) == kSaturated32, little(header, 20, 4) == kSaturated32,
      little(header, 42, 4) == kSaturated32, little(header, 34, 2) == kSaturated16};
  std::uint64_t values[4] = {old.uncompressed_size, old.compressed_size, offset, 0};
  bool in_zip64[4] = {was_saturated[0], was_saturated[1], was_saturated[2], false};
  if (changed != nullptr) {
    values[0] = changed->size;
    values[1] = changed->compressed;
    in_zip64[0] = in_zip64[1] = false;
    put(header, 8, changed->flags, 2);
    put(header, 10, kDeflated, 2);
    put(header, 16, changed->crc, 4);
  }
  in_zip64[2] = in_zip64[2] || offset >= kSaturated32;
  const bool any_zip64 = in_zip64[0] || in_zip64[1] || in_zip64[2];
  const bool rebuild = any_zip64 || changed != nullptr || was_saturated[0] || was_saturated[1] ||
                       was_saturated[2] || was_saturated[3];
  if (!rebuild) {
    put(header, 42, offset, 4);
    return header;
  }
  const std::optional<SplitExtra> extra =
      split_extra(std::string_view(header).substr(extra_at, extra_length));
  if (!extra) return std::nullopt;
  std::string zip64_body;
  for (int i = 0; i < 3; ++i) {
    if (in_zip64[i]) append(zip64_body, values[i], 8);
  }
  std::string new_extra;
  if (!zip64_body.empty()) {
    append(new_extra, kZip64ExtraId, 2);
    append(new_extra, zip64_body.size(), 2);
    new_extra += zip64_body;
  }
  new_extra += extra->others;
  if (new_extra.size() > kSaturated16) return std::nullopt;
  put(header, 24, in_zip64[0] ? kSaturated32 : values[0], 4);
  put(header, 20, in_zip64[1] ? kSaturated32 : values[1], 4);
  put(header, 42, in_zip64[2] ? kSaturated32 : values[2], 4);
  if (was_saturated[3]) put(header, 34, 0, 2);  // one disk only
  const auto needed =
      changed != nullptr ? kVersionDeflate : static_cast<std::uint16_t>(little(header, 6, 2));
  put(header, 6, any_zip64 ? std::max<std::uint16_t>(needed, kVersionZip64) : needed, 2);
  put(header, 30, new_extra.size(), 2);
  return header.substr(0, extra_at) + new_extra + header.substr(extra_at + extra_length);
}

// The end records of a directory of `entries` entries, `size` bytes long at
// `offset`, with the end record `old_end` gave (its comment replaced by
// `comment`).
std::string end_records(std::uint64_t entries, std::uint64_t size, std::uint64_t offset, bool zip64,
                        std::string_view comment) {
  zip64 = zip64 || entries >= kSaturated16 || size >= kSaturated32 || offset >= kSaturated32;
  std::string records;
  if (zip64) {
    const std::uint64_t record_at = offset + size;
    records += "PK\x06\x06";
    append(records, kZip64EndSize - 12, 8);
    append(records, kVersionZip64, 2);
    append(records, kVersionZip64, 2);
    append(records, 0, 4);
    append(records, 0, 4);
    append(records, entries, 8);
    append(records, entries, 8);
    append(records, size, 8);
    append(records, offset, 8);
    records += "PK\x06\x07";
    append(records, 0, 4);
    append(records, record_at, 8);
    append(records, 1, 4);
  }
  records += "PK\x05\x06";
  append(records, 0, 2);
  append(records, 0, 2);
  append(records, std::min(entries, kSaturated16), 2);
  append(records, std::min(entries, kSaturated16), 2);
  append(records, std::min(size, kSaturated32), 4);
  append(records, std::min(offset, kSaturated32), 4);
  append(records, comment.size(), 2);
  records += comment;
  return records;
}

class PlanBuilder {
 public:
  void copy(std::uint64_t from, std::uint64_t to) {
    if (to <= from) return;
    if (!plan_.empty() && plan_.back().length > 0 &&
        plan_.back().from + plan_.back().length == from) {
      plan_.back().length += to - from;
    } else {
      plan_.push_back({from, to - from, {}});
    }
    written_ += to - from;
  }
  void write(std::string bytes) {
    if (bytes.empty()) return;
    written_ += bytes.size();
    if (!plan_.empty() && plan_.back().length == 0) {
      plan_.back().bytes += bytes;
    } else {
      plan_.push_back({0, 0, std::move(bytes)});
    }
  }
  std::uint64_t written() const { return written_; }
  SplicePlan take() { return std::move(plan_); }

 private:
  SplicePlan plan_;
  std::uint64_t written_ = 0;
};

}  // namespace

LayoutRead read_zip_layout(std::uint64_t size, std::size_t comment_length, const ReadAt& read_at) {
  LayoutRead read;
  std::optional<ZipDirectory> directory = read_zip_directory(size, comment_length, read_at);
  if (!directory) {
    read.problem = LayoutProblem::kUnreadable;
    return read;
  }
  switch (entry_layout(directory->entries, read_at)) {
    case EntryLayout::kApart:
      break;
    case EntryLayout::kOverlapping:
      read.problem = LayoutProblem::kOverlapping;
      return read;
    case EntryLayout::kUnreadable:
      read.problem = LayoutProblem::kUnreadable;
      return read;
  }
  ZipLayout& layout = read.layout;
  layout.directory_offset = directory->offset;
  for (const CentralEntry& entry : directory->entries) {
    layout.directory_offset = std::min(layout.directory_offset, entry.central_offset);
  }
  layout.end_at = directory->end_at;
  layout.zip64 = directory->zip64;
  layout.end_record = std::move(directory->end_record);
  for (CentralEntry& entry : directory->entries) {
    // entry_layout has read the fixed part and found the data below the directory.
    const std::string fixed = read_at(entry.local_offset, kLocalHeaderSize);
    const std::size_t length = kLocalHeaderSize + static_cast<std::size_t>(little(fixed, 26, 2)) +
                               static_cast<std::size_t>(little(fixed, 28, 2));
    SplicedEntry spliced;
    spliced.local = read_at(entry.local_offset, length);
    if (spliced.local.size() != length) {
      read.problem = LayoutProblem::kUnreadable;
      return read;
    }
    if (!is_local_header_of(spliced.local, entry.name)) {
      read.problem = LayoutProblem::kNamesDiffer;
      return read;
    }
    spliced.data_end = entry.local_offset + length + entry.compressed_size;
    if (entry.flags & kDescriptorFlag) {
      spliced.descriptor = descriptor_length(read_at(spliced.data_end, 24), entry);
    }
    spliced.central = std::move(entry);
    layout.entries.push_back(std::move(spliced));
  }
  return read;
}

std::optional<SplicePlan> splice_entries(const ZipLayout& layout,
                                         const std::vector<NewContent>& contents,
                                         std::optional<std::string_view> comment) {
  if (comment && comment->size() > kSaturated16) return std::nullopt;
  std::vector<const NewContent*> content_of(layout.entries.size(), nullptr);
  for (const NewContent& content : contents) {
    if (content.entry >= layout.entries.size() || content_of[content.entry] != nullptr) {
      return std::nullopt;
    }
    content_of[content.entry] = &content;
  }
  std::vector<std::size_t> order(layout.entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return layout.entries[a].central.local_offset < layout.entries[b].central.local_offset;
  });

  PlanBuilder plan;
  std::vector<std::uint64_t> new_offset(layout.entries.size(), 0);
  std::vector<std::optional<NewEntry>> changed(layout.entries.size());
  std::uint64_t at = 0;  // how far the old file is laid out
  for (const std::size_t i : order) {
    const SplicedEntry& entry = layout.entries[i];
    plan.copy(at, entry.central.local_offset);  // the stub, or what lies between entries
    new_offset[i] = plan.written();
    if (content_of[i] == nullptr) {
      plan.copy(entry.central.local_offset, entry.data_end);
      at = entry.data_end;
      continue;
    }
    changed[i] = new_entry(entry, content_of[i]->bytes);
    if (!changed[i]) return std::nullopt;
    plan.write(changed[i]->local_and_data);
    at = entry.data_end + entry.descriptor;  // the old data's descriptor goes with it
  }
  plan.copy(at, layout.directory_offset);

  const std::uint64_t directory_at = plan.written();
  std::string directory;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const std::optional<std::string> header = central_header(
        layout.entries[i].central, new_offset[i], changed[i] ? &*changed[i] : nullptr);
    if (!header) return std::nullopt;
    directory += *header;
  }
  const std::uint64_t directory_size = directory.size();
  plan.write(std::move(directory));
  plan.write(
      end_records(layout.entries.size(), directory_size, directory_at, layout.zip64,
                  comment ? *comment : std::string_view(layout.end_record).substr(kZipEndSize)));
  return plan.take();
}

std::optional<SplicePlan> splice_comment(const ZipLayout& layout, std::string_view comment) {
  if (comment.size() > kSaturated16 || layout.end_record.size() < kZipEndSize) return std::nullopt;
  PlanBuilder plan;
  plan.copy(0, layout.end_at);
  std::string end = layout.end_record.substr(0, kZipEndSize);
  put(end, 20, comment.size(), 2);
  plan.write(end + std::string(comment));
  return plan.take();
}

std::string apply_plan(const SplicePlan& plan, std::string_view old_bytes) {
  std::string bytes;
  for (const Piece& piece : plan) {
    if (piece.length == 0) {
      bytes += piece.bytes;
    } else if (piece.from <= old_bytes.size()) {
      bytes += old_bytes.substr(static_cast<std::size_t>(piece.from),
                                static_cast<std::size_t>(piece.length));
    }
  }
  return bytes;
}

}  // namespace quorvine::archive
