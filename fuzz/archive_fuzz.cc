// The archive reader over arbitrary bytes taken as a ZIP archive, and the
// rewrite of the description when one is found.
//
// The bytes are written to a scratch file and read by ZipArchive::open.
// What it returns must be one of the reasons for leaving an archive as it is,
// or a description of at most 32,767 bytes under a name that passes the
// layer's name rules, holding what libzip reads of that entry (or, for a
// shrunk or imploded one, which libzip cannot read, bytes of its size and
// CRC). The entry it picks is checked against a plain statement of the rule
// over the names a separate libzip handle lists from memory: the last component (slash and
// backslash both separate, empty components ignored) is FILE_ID.DIZ in any
// case; the fewest folders win, then the archive's order. Every zip_fread the
// layer makes is counted: no more than 65,536 bytes of an entry are read.
//
// When the description is usable, it is replaced by fixed bytes and the
// result read back: the entry holds exactly those bytes under its old name
// and time, every other entry's stored bytes, method, CRC and time are as
// they were, and no temporary file is left. A rewrite that fails leaves the
// archive's bytes as they were.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "archive/entry_choice.h"
#include "archive/recognizer.h"
#include "archive/rewrite_alone.h"
#include "archive/zip_archive.h"
#include "support/scratch_dir.h"

namespace {

namespace archive = quorvine::archive;
namespace store = quorvine::store;

// What the layer has read of entries through zip_fread since the last reset.
// The link wraps the layer's calls (-Wl,--wrap=zip_fread); the checks below
// call the real function.
std::uint64_t layer_read = 0;

}  // namespace

extern "C" zip_int64_t __real_zip_fread(zip_file_t* file, void* data, zip_uint64_t length);
extern "C" zip_int64_t __wrap_zip_fread(zip_file_t* file, void* data, zip_uint64_t length) {
  const zip_int64_t n = __real_zip_fread(file, data, length);
  if (n > 0) layer_read += static_cast<std::uint64_t>(n);
  return n;
}

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "archive_fuzz: %s\n", what);
  std::abort();
}

// A libzip handle over bytes in memory, apart from the layer's own.
struct MemoryZip {
  explicit MemoryZip(std::string_view bytes) {
    if (bytes.empty()) return;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source != nullptr) {
      zip = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
      if (zip == nullptr) zip_source_free(source);
    }
    zip_error_fini(&error);
  }
  ~MemoryZip() {
    if (zip != nullptr) zip_discard(zip);
  }
  MemoryZip(const MemoryZip&) = delete;
  MemoryZip& operator=(const MemoryZip&) = delete;

  std::vector<std::string> names() const {
    std::vector<std::string> list;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      list.emplace_back(name == nullptr ? "" : name);
    }
    return list;
  }

  // Up to `limit` bytes of entry `index` (`flags` as zip_fopen_index takes
  // them), and whether libzip failed on the way (a CRC that does not match
  // fails at the end, after the bytes). Nothing when the entry cannot be
  // opened.
  struct Read {
    std::string bytes;
    bool failed = false;
  };
  std::optional<Read> read(zip_uint64_t index, zip_flags_t flags, std::size_t limit) const {
    zip_file_t* file = zip_fopen_index(zip, index, flags);
    if (file == nullptr) return std::nullopt;
    Read read{std::string(limit, '\0')};
    std::size_t got = 0;
    while (got < limit) {
      const zip_int64_t n = __real_zip_fread(file, read.bytes.data() + got, limit - got);
      if (n < 0) read.failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    read.bytes.resize(got);
    return read;
  }

  std::optional<zip_stat_t> stat(zip_uint64_t index) const {
    zip_stat_t st;
    if (zip_stat_index(zip, index, 0, &st) != 0) return std::nullopt;
    return st;
  }

  zip_t* zip = nullptr;
};

// The rule as a sysop would state it.
std::optional<std::size_t> expected_pick(const std::vector<std::string>& names) {
  std::optional<std::tuple<std::size_t, std::size_t>> best;  // (folders, index)
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> components(1);
    for (char c : names[i]) {
      if (c == '/' || c == '\\') {
        if (!components.back().empty()) components.emplace_back();
      } else {
        components.back() += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
    if (components.size() > 1 && components.back().empty()) components.pop_back();
    if (components.back() != "FILE_ID.DIZ") continue;
    const std::tuple<std::size_t, std::size_t> key{components.size() - 1, i};
    if (!best || key < *best) best = key;
  }
  if (!best) return std::nullopt;
  return std::get<1>(*best);
}

bool is_reason(const std::string& text) {
  for (const char* reason :
       {archive::kNotZip, archive::kNoDescription, archive::kUnsafeName, archive::kDirectory,
        archive::kSymlink, archive::kEncrypted, archive::kCompressionMethod, archive::kTooLarge,
        archive::kDamaged, archive::kOffsetsInFront, archive::kOverlap, archive::kNamesDiffer,
        archive::kNameTwice}) {
    if (text == reason) return true;
  }
  // "holds N copies of FILE_ID.DIZ", N past the most that are cleaned.
  const std::string tail = " copies of FILE_ID.DIZ";
  if (text.size() > 6 + tail.size() && text.starts_with("holds ") && text.ends_with(tail)) {
    const std::string number = text.substr(6, text.size() - 6 - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos &&
           std::stoul(number) > archive::kMaxDescriptionCopies;
  }
  return false;
}

// An archive libzip writes from a plain list, so that the pick and the
// rewrite meet many well-formed archives too (arbitrary bytes rarely get past
// the CRCs). Entries are separated by 0xFF; each is a byte of settings (bits
// 0-1 the method: stored, deflated, bzip2; bit 2 the MS-DOS directory
// attribute; bit 3 a Unix symlink mode; bit 4 the data repeated to 40,000
// bytes), then the name up to 0xFE, then the data.
std::optional<std::string> built_archive(std::string_view spec) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (out == nullptr) return std::nullopt;
  zip_source_keep(out);
  zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  if (zip == nullptr) {
    zip_source_free(out);
    zip_source_free(out);
    return std::nullopt;
  }
  std::vector<std::string> data;  // libzip reads them at zip_close
  data.reserve(16);
  for (std::size_t start = 0; start < spec.size() && data.size() < 16;) {
    std::size_t end = spec.find('\xff', start);
    if (end == std::string_view::npos) end = spec.size();
    const std::string_view part = spec.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const auto settings = static_cast<unsigned char>(part[0]);
    const std::size_t split = std::min(part.find('\xfe', 1), part.size());
    const std::string name(part.substr(1, split - 1));
    std::string bytes(part.substr(std::min(split + 1, part.size())));
    if ((settings & 0x10) != 0 && !bytes.empty()) {
      while (bytes.size() < 40000) bytes += bytes;
    }
    data.push_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(zip, data.back().data(), data.back().size(), 0);
    if (source == nullptr) continue;
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    const zip_int32_t methods[] = {ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_BZIP2, ZIP_CM_DEFLATE};
    zip_set_file_compression(zip, index, methods[settings & 3], 0);
    std::uint32_t external = (settings & 0x04) != 0 ? 0x10 : 0x20;
    if ((settings & 0x08) != 0) external |= 0120777u << 16;
    zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, external);
  }
  std::optional<std::string> bytes;
  if (zip_close(zip) != 0) {
    zip_discard(zip);
  } else if (zip_source_open(out) == 0) {
    bytes.emplace();
    char buffer[4096];
    for (zip_int64_t n; (n = zip_source_read(out, buffer, sizeof buffer)) > 0;) {
      bytes->append(buffer, static_cast<std::size_t>(n));
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

const std::string kNewBytes = "Cleaned description\r\n\x1a";

void check_rewrite(const quorvine::test::ScratchDir& dir, const std::string& input,
                   const MemoryZip& before, std::size_t index) {
  const std::string path = dir.path_of("a.zip");
  archive::ZipArchive opened = archive::ZipArchive::open(path);
  check(opened.description().usable(), "a second open refuses what the first took");
  const bool replaced = archive::rewrite_alone(opened, kNewBytes).result ==
                        store::ReplacementBatch::Result::kReplaced;
  check(dir.names() == std::vector<std::string>{"a.zip"}, "a file left beside the archive");
  const std::optional<std::string> written = dir.read("a.zip");
  check(written.has_value(), "the archive is gone");
  if (!replaced) {
    check(*written == input, "a failed rewrite changed the archive");
    return;
  }

  const MemoryZip after(*written);
  check(after.zip != nullptr, "the rewritten archive does not open");
  const std::vector<std::string> old_names = before.names();
  check(after.names() == old_names, "the rewrite changed the names or their order");
  for (std::size_t i = 0; i < old_names.size(); ++i) {
    const std::optional<zip_stat_t> old_stat = before.stat(i);
    const std::optional<zip_stat_t> new_stat = after.stat(i);
    check(old_stat && new_stat, "an entry cannot be looked at");
    check(old_stat->mtime == new_stat->mtime, "the rewrite changed an entry's time");
    if (i == index) {
      const auto bytes = after.read(i, 0, kNewBytes.size() + 1);
      check(bytes && !bytes->failed && bytes->bytes == kNewBytes, "the new entry's bytes");
      continue;
    }
    check(old_stat->comp_method == new_stat->comp_method && old_stat->crc == new_stat->crc &&
              old_stat->size == new_stat->size,
          "the rewrite changed another entry's method, CRC or size");
    const auto old_raw = before.read(i, ZIP_FL_ENCRYPTED, input.size() + 1);
    const auto new_raw = after.read(i, ZIP_FL_ENCRYPTED, input.size() + 1);
    check(old_raw && new_raw && old_raw->bytes == new_raw->bytes,
          "the rewrite changed another entry's data");
  }
  const archive::DescriptionEntry again = archive::ZipArchive::open(path).description();
  check(again.usable() && again.name == old_names[index] && again.bytes == kNewBytes,
        "the rewritten archive's description");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dir = std::make_unique<quorvine::test::ScratchDir>();
  std::string input(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 0xB1) {  // a list to build an archive from
    std::optional<std::string> built = built_archive(input.substr(1));
    if (!built) return 0;
    input = std::move(*built);
  }
  dir->write("a.zip", input);

  layer_read = 0;
  const archive::DescriptionEntry found =
      archive::ZipArchive::open(dir->path_of("a.zip")).description();
  check(layer_read <= archive::kMaxEntryRead, "more than 64 KiB of an entry read");
  check(dir->read("a.zip") == input, "reading changed the archive");
  check(found.usable() || is_reason(found.left_as_it_is), "an unknown reason");
  if (found.usable()) {
    check(found.bytes.size() < archive::kMaxDescriptionSize, "a description of 32,768 bytes");
    check(!archive::is_unsafe_name(found.name), "an unsafe name taken");
    check(archive::entry_kind(found.name, 0) == archive::EntryKind::kFile, "a folder's name taken");
  } else {
    check(found.bytes.empty(), "bytes with a reason");
  }

  // The archive mode opens an archive through the recognizer: what it
  // refuses there is refused for the recognizer's reason. To the ZIP reader
  // a file of any other kind is no ZIP archive.
  const archive::Recognition recognized = archive::recognize_bytes(input);
  if (recognized.kind != archive::ArchiveKind::kZip) {
    check(found.left_as_it_is == archive::kNotZip, "another kind read as a ZIP archive");
  } else if (!recognized.readable()) {
    check(found.left_as_it_is == recognized.left_as_it_is, "the recognizer's reason not given");
  }

  const MemoryZip reference(input);
  if (reference.zip == nullptr) {
    // Unread, with the reason the layer tells of what libzip refused.
    check(found.left_as_it_is == archive::kNotZip ||
              found.left_as_it_is == archive::kOffsetsInFront ||
              found.left_as_it_is == archive::kNamesDiffer ||
              found.left_as_it_is == archive::kNameTwice ||
              found.left_as_it_is == archive::kOverlap,
          "an archive libzip cannot open was used");
    return 0;
  }
  check(found.left_as_it_is != archive::kNotZip && found.left_as_it_is != archive::kOffsetsInFront,
        "an archive libzip opens was refused");
  const std::vector<std::string> names = reference.names();
  const std::optional<std::size_t> pick = expected_pick(names);
  check(pick.has_value() == (found.left_as_it_is != archive::kNoDescription),
        "a description found where there is none, or missed");
  if (!pick) return 0;
  check(found.name == names[*pick], "the wrong entry picked");
  if (!found.usable()) return 0;

  // libzip reads none of PKZIP 1.x's shrunk and imploded entries: the layer
  // decodes those itself, and what it took must have the entry's size and CRC.
  const std::optional<zip_stat_t> st = reference.stat(*pick);
  if (st && (st->comp_method == 1 || st->comp_method == 6)) {
    check(found.bytes.size() == st->size &&
              crc32(0, reinterpret_cast<const Bytef*>(found.bytes.data()),
                    static_cast<uInt>(found.bytes.size())) == st->crc,
          "a decoded description without the entry's size and CRC");
  } else {
    const auto bytes = reference.read(*pick, 0, archive::kMaxDescriptionSize);
    check(bytes && !bytes->failed && bytes->bytes == found.bytes,
          "the description is not the entry's bytes");
  }
  check_rewrite(*dir, input, reference, *pick);
  return 0;
}
