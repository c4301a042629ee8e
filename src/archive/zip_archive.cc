#include "archive/zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "archive/archive_file.h"
#include "archive/entry_choice.h"
#include "archive/recognizer.h"
#include "host/file_system.h"
#include "host/time_zone.h"
#include "store/replacement.h"
#include "unpack/explode.h"
#include "unpack/unshrink.h"

namespace quorvine::archive {
namespace {

// The methods PKZIP 1.x wrote that libzip does not read: these entries are
// read as stored and decoded here.
constexpr zip_uint16_t kShrunk = 1;
constexpr zip_uint16_t kImploded = 6;

bool decoded_here(zip_uint16_t method) { return method == kShrunk || method == kImploded; }

}  // namespace

// libzip turns the entries' MS-DOS dates and times into time_t through the
// local time zone when it opens an archive, and back when it writes one. Both
// happen under UTC, so every entry's date and time fields come back as they
// were, daylight saving or not. Fields that name no calendar date do not
// survive the time_t: the file puts those back before the rename.
struct ZipArchive::State {
  DescriptionEntry description;
  std::optional<ArchiveFile> file;
  zip_t* zip = nullptr;
  zip_uint64_t index = 0;
  std::time_t mtime = 0;
  std::string new_bytes;  // what the replaced entry is read from while writing

  ~State() {
    if (zip != nullptr) zip_discard(zip);
  }

  void left(std::string_view reason) { description.left_as_it_is = reason; }

  void open(const std::string& path) {
    std::error_code ec;
    host::File archive = host::File::open_regular_source(path, ec);
    if (!archive.is_open()) {
      return left(ec == std::errc::no_such_file_or_directory ? kNoSuchFile
                  : ec == std::errc::permission_denied       ? kNotZip
                                                             : kNotRegularFile);
    }
    const std::uint64_t size = archive.size(ec);
    if (ec || size == 0) return left(kNotZip);
    const Recognition recognized = recognize_file(archive, size, ec);
    if (ec) return left(kNotZip);
    read(path, std::move(archive), size, recognized);
  }

  // The archive at `path`, open as `archive`, recognised as `recognized`.
  void read(const std::string& path, host::File archive, std::uint64_t size,
            const Recognition& recognized) {
    if (size == 0 || recognized.kind != ArchiveKind::kZip) return left(kNotZip);
    if (!recognized.readable()) return left(recognized.left_as_it_is);
    file.emplace(path, std::move(archive), size);

    host::UtcLocalTime utc;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = file->make_source(&error);
    if (source != nullptr) {
      zip = zip_open_from_source(source, ZIP_CHECKCONS, &error);
      if (zip == nullptr) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (zip == nullptr) return left(kNotZip);
    int comment_length = 0;
    if (zip_get_archive_comment(zip, &comment_length, ZIP_FL_ENC_RAW) == nullptr)
      comment_length = 0;
    switch (file->read_layout(static_cast<std::size_t>(comment_length))) {
      case EntryLayout::kApart:
        break;
      case EntryLayout::kOverlapping:
        return left(kOverlap);
      case EntryLayout::kUnreadable:
        return left(kNotZip);
    }
    find_description();
  }

  void find_description() {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    std::vector<std::string_view> names;
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      names.emplace_back(name == nullptr ? "" : name);
    }
    const std::optional<std::size_t> chosen = choose_description(names);
    if (!chosen) return left(kNoDescription);
    index = *chosen;
    description.name = names[index];

    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    zip_stat_t st;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &external) != 0 ||
        zip_stat_index(zip, index, 0, &st) != 0) {
      return left(kNotZip);
    }
    if (is_unsafe_name(description.name)) return left(kUnsafeName);
    switch (entry_kind(description.name, system == ZIP_OPSYS_DOS ? external & 0xFFFF : external)) {
      case EntryKind::kDirectory:
        return left(kDirectory);
      case EntryKind::kSymlink:
        return left(kSymlink);
      case EntryKind::kFile:
        break;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return left(kEncrypted);
    }
    if (!(st.valid & ZIP_STAT_COMP_METHOD) ||
        !(decoded_here(st.comp_method) || zip_compression_method_supported(st.comp_method, 0))) {
      return left(kCompressionMethod);
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size >= kMaxDescriptionSize) return left(kTooLarge);
    mtime = st.mtime;
    if (decoded_here(st.comp_method)) return decode_entry(st);
    read_entry();
  }

  // Reads the entry's compressed bytes (no more than kMaxEntryRead of them),
  // decodes them into no more than the declared size and checks their CRC.
  void decode_entry(const zip_stat_t& st) {
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_CRC)) return left(kDamaged);
    // The flags that tell how an entry was imploded are the directory's.
    int comment_length = 0;
    if (zip_get_archive_comment(zip, &comment_length, ZIP_FL_ENC_RAW) == nullptr) {
      comment_length = 0;
    }
    const auto directory = file->central_directory(static_cast<std::size_t>(comment_length));
    if (!directory || directory->size() != static_cast<std::size_t>(zip_get_num_entries(zip, 0)) ||
        (*directory)[index].name != description.name ||
        (*directory)[index].method != st.comp_method) {
      return left(kDamaged);
    }
    zip_file_t* entry = zip_fopen_index(zip, index, ZIP_FL_COMPRESSED);
    if (entry == nullptr) return left(kDamaged);
    std::string stored(kMaxEntryRead, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < stored.size()) {
      const zip_int64_t n = zip_fread(entry, stored.data() + got, stored.size() - got);
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    zip_fclose(entry);
    if (failed) return left(kDamaged);
    stored.resize(got);
    const auto size = static_cast<std::size_t>(st.size);  // under kMaxDescriptionSize
    const unpack::Unpacked decoded =
        st.comp_method == kShrunk
            ? unpack::unshrink(stored, size, kMaxEntryRead)
            : unpack::explode(stored, size,
                              unpack::ImplodeSettings::from_flags((*directory)[index].flags),
                              kMaxEntryRead);
    if (!decoded.complete() || crc32(0, reinterpret_cast<const Bytef*>(decoded.bytes.data()),
                                     static_cast<uInt>(decoded.bytes.size())) != st.crc) {
      return left(kDamaged);
    }
    description.bytes = decoded.bytes;
  }

  void read_entry() {
    zip_file_t* entry = zip_fopen_index(zip, index, 0);
    if (entry == nullptr) return left(kDamaged);
    std::string bytes(kMaxEntryRead, '\0');
    std::size_t got = 0;
    bool damaged = false;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(entry, bytes.data() + got, bytes.size() - got);
      if (n < 0) damaged = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    zip_fclose(entry);
    if (got >= kMaxDescriptionSize) return left(kTooLarge);
    if (damaged) return left(kDamaged);
    bytes.resize(got);
    description.bytes = std::move(bytes);
  }

  // Tells the file what libzip read of every entry's time, so the new
  // archive gets the old fields back; with anything missing it is not told.
  void keep_dos_times() {
    std::vector<ArchiveFile::EntryTime> entries;
    const zip_int64_t count = zip_get_num_entries(zip, ZIP_FL_UNCHANGED);
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto at = static_cast<zip_uint64_t>(i);
      const char* name = zip_get_name(zip, at, ZIP_FL_ENC_RAW | ZIP_FL_UNCHANGED);
      zip_stat_t st;
      if (name == nullptr || zip_stat_index(zip, at, ZIP_FL_UNCHANGED, &st) != 0 ||
          !(st.valid & ZIP_STAT_MTIME)) {
        return;
      }
      entries.push_back({name, st.mtime});
    }
    int comment_length = 0;
    const char* comment =
        zip_get_archive_comment(zip, &comment_length, ZIP_FL_ENC_RAW | ZIP_FL_UNCHANGED);
    if (comment == nullptr) comment_length = 0;
    file->keep_dos_times(std::move(entries), static_cast<std::size_t>(comment_length));
  }

  void replace(std::string_view bytes, store::ReplacementBatch& batch, std::error_code& ec) {
    ec.clear();
    host::UtcLocalTime utc;
    file->write_into(batch);
    new_bytes = bytes;
    zip_source_t* source = zip_source_buffer(zip, new_bytes.data(), new_bytes.size(), 0);
    if (source == nullptr) {
      ec = std::make_error_code(std::errc::not_enough_memory);
      return;
    }
    if (zip_file_replace(zip, index, source, 0) != 0) {
      zip_source_free(source);
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    if (zip_set_file_compression(zip, index, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(zip, index, mtime, 0) != 0) {
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    keep_dos_times();
    if (zip_close(zip) == 0) {
      zip = nullptr;  // closed and freed
      return;
    }
    ec = file->host_error();
    if (!ec) {
      const int system_error = zip_error_code_system(zip_get_error(zip));
      ec = zip_error_system_type(zip_get_error(zip)) == ZIP_ET_SYS && system_error != 0
               ? std::error_code(system_error, std::generic_category())
               : std::make_error_code(std::errc::io_error);
    }
  }
};

ZipArchive::ZipArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::open(const std::string& path) {
  auto state = std::make_unique<State>();
  state->open(path);
  return ZipArchive(std::move(state));
}

ZipArchive ZipArchive::open_recognized(const std::string& path, host::File file, std::uint64_t size,
                                       const Recognition& recognized) {
  auto state = std::make_unique<State>();
  state->read(path, std::move(file), size, recognized);
  return ZipArchive(std::move(state));
}

const DescriptionEntry& ZipArchive::description() const { return state_->description; }

void ZipArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                     std::error_code& ec) {
  if (!state_->description.usable() || state_->zip == nullptr) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, batch, ec);
}

}  // namespace quorvine::archive
