#include "archive/recognizer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive/byte_fields.h"
#include "archive/zip_archive.h"

namespace quorvine::archive {
namespace {

constexpr std::size_t kMaxComment = 0xFFFF;

Recognition zip(std::string_view left_as_it_is) {
  return Recognition{ArchiveKind::kZip, left_as_it_is, 0};
}

// What the records say of the central directory, and where the record it
// must end at stands.
struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  std::uint64_t ends_at = 0;  // where the record after the directory begins
  // How much further on the ZIP64 end record stands than its locator says
  // (bytes in front that the locator does not allow for); 0 otherwise.
  std::uint64_t record_shift = 0;
};

class ZipEndRecord {
 public:
  ZipEndRecord(std::uint64_t size, const ReadAt& read_at) : size_(size), read_at_(read_at) {}

  // The archive whose end record begins at `end_at` (`end` its 22 bytes).
  Recognition judge(std::uint64_t end_at, std::string_view end) const {
    // One disk only: this disk, the directory's disk, and their entries.
    if (little(end, 4, 2) != 0 || little(end, 6, 2) != 0 ||
        little(end, 8, 2) != little(end, 10, 2)) {
      return zip(kNotZip);
    }
    std::optional<DirectoryPlace> place;
    if (has_zip64_locator(end_at)) {
      place = zip64_place(end_at);
      if (!place) return zip(kNotZip);
    } else {
      place = DirectoryPlace{little(end, 16, 4), little(end, 12, 4), little(end, 10, 2), end_at, 0};
    }
    const std::uint64_t stated_end = place->offset + place->size;
    if (stated_end < place->offset || stated_end > place->ends_at) return zip(kNotZip);
    if (place->record_shift > 0) {
      return directory_at(place->offset + place->record_shift) || place->entries == 0
                 ? zip(kOffsetsInFront)
                 : zip(kNotZip);
    }
    // A directory where the records say is read as it stands, whatever
    // comes between it and the record (libzip judges the rest).
    if (stated_end == place->ends_at || place->entries == 0 || directory_at(place->offset)) {
      return zip("");
    }
    return directory_at(place->offset + (place->ends_at - stated_end)) ? zip(kOffsetsInFront)
                                                                       : zip(kNotZip);
  }

 private:
  bool has_zip64_locator(std::uint64_t end_at) const {
    return end_at >= kZip64LocatorSize &&
           has_zip_signature(read_at_(end_at - kZip64LocatorSize, 4), 0, 6, 7);
  }

  bool directory_at(std::uint64_t at) const {
    return at < size_ && size_ - at >= 4 && has_zip_signature(read_at_(at, 4), 0, 1, 2);
  }

  // The directory's place from the ZIP64 end record that the locator before
  // the end record names; when the named place holds none, from one right
  // before the locator that stands further on than the locator says.
  // Nothing when neither place holds the record.
  std::optional<DirectoryPlace> zip64_place(std::uint64_t end_at) const {
    const std::uint64_t locator_at = end_at - kZip64LocatorSize;
    const std::string locator = read_at_(locator_at, kZip64LocatorSize);
    if (locator.size() != kZip64LocatorSize) return std::nullopt;
    const std::uint64_t stated = little(locator, 8, 8);
    for (const std::uint64_t record_at :
         {stated, locator_at - std::min<std::uint64_t>(locator_at, kZip64EndSize)}) {
      if (record_at > locator_at || locator_at - record_at < kZip64EndSize) continue;
      if (record_at < stated) continue;
      const std::string record = read_at_(record_at, kZip64EndSize);
      if (record.size() != kZip64EndSize || !has_zip_signature(record, 0, 6, 6)) continue;
      return DirectoryPlace{little(record, 48, 8), little(record, 40, 8), little(record, 32, 8),
                            record_at, record_at - stated};
    }
    return std::nullopt;
  }

  std::uint64_t size_;
  const ReadAt& read_at_;
};

}  // namespace

Recognition recognize(std::uint64_t size, const ReadAt& read_at) {
  // An ARJ archive that begins the file is one, whatever a ZIP end record
  // at its end may say.
  const std::string id = read_at(0, 4);
  if (id.size() == 4 && id[0] == '\x60' && id[1] == '\xEA') {
    const std::size_t main_length = 4 + static_cast<std::size_t>(little(id, 2, 2)) + 4;
    if (is_arj_at_start(read_at(0, main_length))) return Recognition{ArchiveKind::kArj, "", 0};
  }
  if (size >= kZipEndSize) {
    const std::size_t window =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kZipEndSize + kMaxComment));
    const std::uint64_t window_at = size - window;
    const std::string tail = read_at(window_at, window);
    const ZipEndRecord records(size, read_at);
    // Every end record whose comment reaches the end of the file; a comment
    // may hold something that looks like one.
    std::vector<std::size_t> ends;
    const std::string_view signature("PK\x05\x06", 4);
    for (std::size_t at = tail.find(signature);
         at != std::string::npos && tail.size() - at >= kZipEndSize;
         at = tail.find(signature, at + 1)) {
      if (little(tail, at + 20, 2) == tail.size() - at - kZipEndSize) ends.push_back(at);
    }
    std::optional<Recognition> last;
    for (auto at = ends.rbegin(); at != ends.rend(); ++at) {
      const Recognition found =
          records.judge(window_at + *at, std::string_view(tail).substr(*at, kZipEndSize));
      if (found.readable()) return found;
      if (!last) last = found;
    }
    if (last) return *last;
  }
  const std::string head =
      read_at(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, sniff_length())));
  if (has_zip_signature(head, 0, 3, 4)) return zip(kNotZip);
  const Sniffed sniffed = sniff_archive(head);
  return Recognition{sniffed.kind, kind_reason(sniffed.kind), sniffed.offset};
}

Recognition recognize_bytes(std::string_view bytes) {
  return recognize(bytes.size(), [bytes](std::uint64_t offset, std::size_t length) {
    if (offset >= bytes.size()) return std::string();
    return std::string(bytes.substr(static_cast<std::size_t>(offset), length));
  });
}

Recognition recognize_file(host::File& file, std::uint64_t size, std::error_code& ec) {
  ec.clear();
  const Recognition found = recognize(size, [&](std::uint64_t offset, std::size_t length) {
    std::string bytes;
    if (ec || offset >= size) return bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)));
    bytes.resize(file.read_at(offset, bytes.data(), bytes.size(), ec));
    if (ec) bytes.clear();
    return bytes;
  });
  return ec ? Recognition{} : found;
}

Recognition recognize_file(store::FileBytes& bytes, std::error_code& ec) {
  ec.clear();
  const Recognition found = recognize(bytes.size(), reader_of(bytes, ec));
  return ec ? Recognition{} : found;
}

ReadAt reader_of(store::FileBytes& bytes, std::error_code& ec) {
  return [&bytes, &ec](std::uint64_t offset, std::size_t length) {
    if (ec) return std::string();
    std::error_code failed;
    std::string read = bytes.read(offset, length, failed);
    if (failed) ec = failed;
    return read;
  };
}

}  // namespace quorvine::archive
