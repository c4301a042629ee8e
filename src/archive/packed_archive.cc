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
#include "archive/description_copies.h"
#include "archive/entry_choice.h"
#include "host/file_system.h"
#include "store/file_bytes.h"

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

// The archive's bytes as libarchive reads them, read from the file once
// however often the archive is opened again.
class Source {
 public:
  explicit Source(store::FileBytes& bytes) : bytes_(bytes), size_(bytes.size()), piece_(kPiece) {}

  static la_ssize_t read(struct archive*, void* self, const void** buffer) {
    auto* source = static_cast<Source*>(self);
    *buffer = source->piece_.data();
    if (source->position_ >= source->size_) return 0;
    std::error_code ec;
    const std::size_t got =
        source->bytes_.read(source->position_, source->piece_.data(), kPiece, ec);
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
  store::FileBytes& bytes_;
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

// The copies of the description in the ZIP archive `bytes` (held in
// memory), their names given as `outer/inner`.
GatheredCopies nested_copies(const std::string& outer, const std::string& bytes) {
  GatheredCopies none;
  none.description.left_as_it_is = kNoDescription;
  none.copies.left_as_it_is = kNoDescription;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return none;
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(source);
    return none;
  }
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  std::vector<std::string_view> names;
  for (zip_int64_t i = 0; i < count && static_cast<std::size_t>(i) < kMaxEntries; ++i) {
    const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names.emplace_back(name == nullptr ? "" : name);
  }
  const auto kind_of = [&](std::size_t i) {
    zip_uint8_t os = 0;
    zip_uint32_t external = 0;
    zip_file_get_external_attributes(z.get(), i, 0, &os, &external);
    return entry_kind(names[i],
                      os == ZIP_OPSYS_UNIX || os == ZIP_OPSYS_DOS ? external : external & 0xFFFF);
  };
  const auto read = [&](std::size_t i, DescriptionEntry& d) {
    zip_stat_t stat;
    if (zip_stat_index(z.get(), i, 0, &stat) != 0) {
      d.left_as_it_is = kDamaged;
    } else if (is_unsafe_name(names[i])) {
      d.left_as_it_is = kUnsafeName;
    } else if (kind_of(i) != EntryKind::kFile) {
      d.left_as_it_is = kDirectory;
    } else if (stat.encryption_method != ZIP_EM_NONE) {
      d.left_as_it_is = kEncrypted;
    } else if (!zip_compression_method_supported(stat.comp_method, 0)) {
      d.left_as_it_is = kCompressionMethod;
    } else if (stat.size >= kMaxDescriptionSize) {
      d.left_as_it_is = kTooLarge;
    }
    if (!d.usable()) return;
    zip_file_t* file = zip_fopen_index(z.get(), i, 0);
    if (file == nullptr) {
      d.left_as_it_is = kDamaged;
      return;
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
      return;
    }
    d.bytes = std::move(text);
  };
  GatheredCopies gathered = gather_copies(
      names, kDescriptionMember, [&](std::size_t i) { return kind_of(i) == EntryKind::kDirectory; },
      read);
  if (!gathered.description.name.empty()) {
    gathered.description.name = outer + "/" + gathered.description.name;
  }
  for (DescriptionEntry& copy : gathered.copies.copies) copy.name = outer + "/" + copy.name;
  return gathered;
}

// A 7z archive's start header names where its header lies and how long it
// is: libarchive sets aside that much memory before it reads, so a header
// said to reach past the file's end is damage, not a reason to allocate.
bool seven_zip_header_fits(store::FileBytes& bytes) {
  constexpr std::size_t kStartHeader = 32;
  const std::uint64_t size = bytes.size();
  if (size < kStartHeader) return false;
  std::error_code ec;
  const std::string start = bytes.read(0, kStartHeader, ec);
  if (ec || start.size() != kStartHeader) return false;
  const std::uint64_t offset = little(start, 12, 8);
  const std::uint64_t length = little(start, 20, 8);
  const std::uint64_t room = size - kStartHeader;
  return offset <= room && length <= room - offset;
}

// An archive that could not be opened: left as it is for `reason`.
PackedDescription left_unread(std::string reason) {
  PackedDescription packed;
  packed.description.read_only = true;
  packed.description.left_as_it_is = reason;
  packed.copies.left_as_it_is = std::move(reason);
  return packed;
}

}  // namespace

PackedDescription read_packed(const std::string& path, ArchiveKind kind) {
  std::error_code ec;
  host::FileStatus status;
  host::File file = host::File::open_regular_source(path, ec, &status);
  if (!file.is_open()) {
    return left_unread(ec == std::errc::no_such_file_or_directory ? kNoSuchFile : kNotRegularFile);
  }
  store::FileBytes bytes(std::move(file), status);
  return read_packed(bytes, kind);
}

PackedDescription read_packed(store::FileBytes& bytes, ArchiveKind kind) {
  PackedDescription packed;
  packed.description.read_only = true;
  const auto left = [&packed](std::string reason) {
    packed.description.left_as_it_is = reason;
    packed.copies.left_as_it_is = std::move(reason);
    return packed;
  };
  const std::string damaged = "a damaged " + std::string(kind_name(kind)) + " archive";
  if (!bytes.is_open()) return left(damaged);
  if (kind == ArchiveKind::k7z && !seven_zip_header_fits(bytes)) return left(damaged);
  std::optional<std::vector<Listed>> entries;
  {
    Source source(bytes);
    const ArchivePtr a = open_as(kind, source);
    if (a) entries = list_entries(a.get());
  }
  if (!entries) return left(damaged);
  std::vector<std::string_view> names;
  for (const Listed& e : *entries) names.push_back(e.name);
  // The entry at `index` read afresh (the readers only go forward), at most
  // `limit` bytes.
  const auto read_at = [&](std::size_t index, std::size_t limit) -> std::optional<std::string> {
    Source source(bytes);
    const ArchivePtr a = open_as(kind, source);
    std::optional<std::string> bytes = a ? read_entry(a.get(), index, limit) : std::nullopt;
    const std::int64_t declared = (*entries)[index].size;
    if (bytes && declared >= 0 && bytes->size() != static_cast<std::size_t>(declared)) {
      if (bytes->size() < kMaxDescriptionSize) bytes.reset();
    }
    return bytes;
  };
  GatheredCopies gathered;
  if (choose_description(names)) {
    gathered = gather_copies(
        names, kDescriptionMember, [&](std::size_t i) { return (*entries)[i].directory; },
        [&](std::size_t i, DescriptionEntry& d) {
          if (const char* why = refusal((*entries)[i])) {
            d.left_as_it_is = why;
            return;
          }
          std::optional<std::string> bytes = read_at(i, kMaxEntryRead);
          if (!bytes || bytes->size() >= kMaxDescriptionSize) {
            d.left_as_it_is = bytes ? kTooLarge : kDamaged;
            return;
          }
          d.bytes = std::move(*bytes);
        });
  } else {
    const std::optional<std::size_t> found = choose_nested_zip(names);
    if (!found || !(*entries)[*found].regular || (*entries)[*found].encrypted ||
        (*entries)[*found].size < 0 ||
        (*entries)[*found].size > static_cast<std::int64_t>(kMaxNestedZip)) {
      return left(kNoDescription);
    }
    std::optional<std::string> bytes = read_at(*found, kMaxNestedZip);
    if (!bytes || bytes->size() != static_cast<std::size_t>((*entries)[*found].size)) {
      packed.description.name = (*entries)[*found].name;
      return left(kDamaged);
    }
    gathered = nested_copies((*entries)[*found].name, *bytes);
  }
  packed.description = std::move(gathered.description);
  packed.copies = std::move(gathered.copies);
  packed.description.read_only = true;  // its reason too
  for (DescriptionEntry& copy : packed.copies.copies) copy.read_only = true;
  return packed;
}

DescriptionEntry read_packed_description(const std::string& path, ArchiveKind kind) {
  return read_packed(path, kind).description;
}

}  // namespace quorvine::archive
