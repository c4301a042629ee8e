#include "archive/packed_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/byte_fields.h"
#include "archive/entry_choice.h"
#include "host/file_system.h"

namespace quorvine::archive {
namespace {

// libarchive is handed the file in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;
// The most entries listed: an archive of more is read no further.
constexpr std::size_t kMaxEntries = 65536;

struct Listed {
  std::string name;
  std::int64_t size = -1;  // -1 when the header does not say
  bool regular = false;
  bool directory = false;
  bool symlink = false;
  bool encrypted = false;
};

// The archive's file as libarchive reads it: every read through the host.
class Source {
 public:
  Source(host::File& file, std::uint64_t size) : file_(file), size_(size), piece_(kPiece) {}

  static la_ssize_t read(struct archive*, void* self, const void** buffer) {
    auto* source = static_cast<Source*>(self);
    *buffer = source->piece_.data();
    if (source->position_ >= source->size_) return 0;
    std::error_code ec;
    source->file_.seek(source->position_, ec);
    const std::size_t got = ec ? 0 : source->file_.read(source->piece_.data(), kPiece, ec);
    if (ec) return -1;
    source->position_ += got;
    return static_cast<la_ssize_t>(got);
  }
  static la_int64_t skip(struct archive*, void* self, la_int64_t request) {
    auto* source = static_cast<Source*>(self);
    const auto step = static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0));
    const std::uint64_t left = source->size_ - std::min(source->position_, source->size_);
    const std::uint64_t taken = std::min(step, left);
    source->position_ += taken;
    return static_cast<la_int64_t>(taken);
  }
  static la_int64_t seek(struct archive*, void* self, la_int64_t offset, int whence) {
    auto* source = static_cast<Source*>(self);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(source->position_);
    if (whence == SEEK_END) base = static_cast<std::int64_t>(source->size_);
    const std::int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    source->position_ = static_cast<std::uint64_t>(to);
    return to;
  }

 private:
  host::File& file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<char> piece_;
};

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

// The archive opened with the one reader of `kind`; null when it cannot be.
ArchivePtr open_as(ArchiveKind kind, Source& source) {
  ArchivePtr a(archive_read_new());
  if (!a) return a;
  int supported = ARCHIVE_FATAL;
  switch (kind) {
    case ArchiveKind::kRar4:
      supported = archive_read_support_format_rar(a.get());
      break;
    case ArchiveKind::kRar5:
      supported = archive_read_support_format_rar5(a.get());
      break;
    case ArchiveKind::k7z:
      supported = archive_read_support_format_7zip(a.get());
      break;
    default:
      break;
  }
  if (supported != ARCHIVE_OK) return nullptr;
  archive_read_set_callback_data(a.get(), &source);
  archive_read_set_read_callback(a.get(), &Source::read);
  archive_read_set_skip_callback(a.get(), &Source::skip);
  archive_read_set_seek_callback(a.get(), &Source::seek);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
  return a;
}

// Every entry's header, in order; nothing when the headers cannot be read
// to the end.
std::optional<std::vector<Listed>> list_entries(struct archive* a) {
  std::vector<Listed> entries;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return entries;
    if (status < ARCHIVE_WARN || entries.size() >= kMaxEntries) return std::nullopt;
    Listed listed;
    const char* name = archive_entry_pathname(entry);
    listed.name = name == nullptr ? "" : name;
    if (archive_entry_size_is_set(entry)) listed.size = archive_entry_size(entry);
    const mode_t type = archive_entry_filetype(entry);
    listed.regular = type == AE_IFREG;
    listed.directory = type == AE_IFDIR;
    listed.symlink = type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr;
    listed.encrypted = archive_entry_is_encrypted(entry) != 0;
    entries.push_back(std::move(listed));
  }
}

// Reads the data of entry `index` (the archive freshly opened), at most
// `limit` bytes; nothing when it cannot be read whole.
std::optional<std::string> read_entry(struct archive* a, std::size_t index, std::size_t limit) {
  struct archive_entry* entry = nullptr;
  for (std::size_t i = 0; i <= index; ++i) {
    if (archive_read_next_header(a, &entry) < ARCHIVE_WARN) return std::nullopt;
  }
  std::string bytes;
  std::vector<char> piece(kPiece);
  for (;;) {
    const la_ssize_t got = archive_read_data(a, piece.data(), piece.size());
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      bytes.append(piece.data(), limit - bytes.size());
      return bytes;
    }
    bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
}

// Why an entry cannot be the description, or nothing when it can be read.
const char* refusal(const Listed& e) {
  if (is_unsafe_name(e.name)) return kUnsafeName;
  if (e.directory) return kDirectory;
  if (e.symlink) return kSymlink;
  if (!e.regular) return kDirectory;
  if (e.encrypted) return kEncrypted;
  if (e.size >= static_cast<std::int64_t>(kMaxDescriptionSize)) return kTooLarge;
  return nullptr;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The description of the ZIP archive `bytes` (held in memory), its name
// given as `outer/inner`.
DescriptionEntry nested_description(const std::string& outer, const std::string& bytes) {
  DescriptionEntry d;
  d.read_only = true;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    d.left_as_it_is = kNoDescription;
    return d;
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(source);
    d.left_as_it_is = kNoDescription;
    return d;
  }
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  std::vector<std::string_view> names;
  for (zip_int64_t i = 0; i < count && static_cast<std::size_t>(i) < kMaxEntries; ++i) {
    const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names.emplace_back(name == nullptr ? "" : name);
  }
  const std::optional<std::size_t> found = choose_description(names);
  if (!found) {
    d.left_as_it_is = kNoDescription;
    return d;
  }
  const auto index = static_cast<zip_uint64_t>(*found);
  d.name = outer + "/" + std::string(names[*found]);
  zip_stat_t stat;
  zip_uint8_t os = 0;
  zip_uint32_t external = 0;
  zip_file_get_external_attributes(z.get(), index, 0, &os, &external);
  if (zip_stat_index(z.get(), index, 0, &stat) != 0) {
    d.left_as_it_is = kDamaged;
  } else if (is_unsafe_name(names[*found])) {
    d.left_as_it_is = kUnsafeName;
  } else if (entry_kind(names[*found], os == ZIP_OPSYS_UNIX || os == ZIP_OPSYS_DOS
                                           ? external
                                           : external & 0xFFFF) != EntryKind::kFile) {
    d.left_as_it_is = kDirectory;
  } else if (stat.encryption_method != ZIP_EM_NONE) {
    d.left_as_it_is = kEncrypted;
  } else if (!zip_compression_method_supported(stat.comp_method, 0)) {
    d.left_as_it_is = kCompressionMethod;
  } else if (stat.size >= kMaxDescriptionSize) {
    d.left_as_it_is = kTooLarge;
  }
  if (!d.usable()) return d;
  zip_file_t* file = zip_fopen_index(z.get(), index, 0);
  if (file == nullptr) {
    d.left_as_it_is = kDamaged;
    return d;
  }
  std::string text(kMaxEntryRead, '\0');
  std::size_t got = 0;
  bool failed = false;
  while (got < text.size()) {
    const zip_int64_t n = zip_fread(file, text.data() + got, text.size() - got);
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  text.resize(got);
  if (failed || got != stat.size) {
    d.left_as_it_is = got >= kMaxDescriptionSize ? kTooLarge : kDamaged;
    return d;
  }
  d.bytes = std::move(text);
  return d;
}

// A 7z archive's start header names where its header lies and how long it
// is: libarchive sets aside that much memory before it reads, so a header
// said to reach past the file's end is damage, not a reason to allocate.
bool seven_zip_header_fits(host::File& file, std::uint64_t size) {
  constexpr std::size_t kStartHeader = 32;
  if (size < kStartHeader) return false;
  std::string start(kStartHeader, '\0');
  std::error_code ec;
  file.seek(0, ec);
  if (ec || file.read(start.data(), start.size(), ec) != start.size() || ec) return false;
  const std::uint64_t offset = little(start, 12, 8);
  const std::uint64_t length = little(start, 20, 8);
  const std::uint64_t room = size - kStartHeader;
  return offset <= room && length <= room - offset;
}

}  // namespace

DescriptionEntry read_packed_description(const std::string& path, ArchiveKind kind) {
  DescriptionEntry d;
  d.read_only = true;
  const std::string damaged = "a damaged " + std::string(kind_name(kind)) + " archive";
  std::error_code ec;
  host::File file = host::File::open_regular_source(path, ec);
  if (!file.is_open()) {
    d.left_as_it_is = ec == std::errc::no_such_file_or_directory ? kNoSuchFile : kNotRegularFile;
    return d;
  }
  const std::uint64_t size = file.size(ec);
  if (ec) {
    d.left_as_it_is = damaged;
    return d;
  }
  if (kind == ArchiveKind::k7z && !seven_zip_header_fits(file, size)) {
    d.left_as_it_is = damaged;
    return d;
  }
  std::optional<std::vector<Listed>> entries;
  {
    Source source(file, size);
    const ArchivePtr a = open_as(kind, source);
    if (a) entries = list_entries(a.get());
  }
  if (!entries) {
    d.left_as_it_is = damaged;
    return d;
  }
  std::vector<std::string_view> names;
  for (const Listed& e : *entries) names.push_back(e.name);
  std::optional<std::size_t> found = choose_description(names);
  bool nested = false;
  if (!found) {
    found = choose_nested_zip(names);
    nested = found && (*entries)[*found].regular && !(*entries)[*found].encrypted &&
             (*entries)[*found].size >= 0 &&
             (*entries)[*found].size <= static_cast<std::int64_t>(kMaxNestedZip);
    if (!nested) {
      d.left_as_it_is = kNoDescription;
      return d;
    }
  }
  const Listed& chosen = (*entries)[*found];
  d.name = chosen.name;
  if (!nested) {
    if (const char* why = refusal(chosen)) {
      d.left_as_it_is = why;
      return d;
    }
  }
  Source source(file, size);
  const ArchivePtr a = open_as(kind, source);
  const std::size_t limit = nested ? kMaxNestedZip : kMaxEntryRead;
  std::optional<std::string> bytes = a ? read_entry(a.get(), *found, limit) : std::nullopt;
  if (!bytes || (chosen.size >= 0 && bytes->size() != static_cast<std::size_t>(chosen.size))) {
    d.left_as_it_is = bytes && bytes->size() >= kMaxDescriptionSize ? kTooLarge : kDamaged;
    return d;
  }
  if (nested) return nested_description(chosen.name, *bytes);
  if (bytes->size() >= kMaxDescriptionSize) {
    d.left_as_it_is = kTooLarge;
    return d;
  }
  d.bytes = std::move(*bytes);
  return d;
}

}  // namespace quorvine::archive
