#include "archive/zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "archive/archive_file.h"
#include "archive/byte_fields.h"
#include "archive/entry_choice.h"
#include "archive/recognizer.h"
#include "archive/zip_splice.h"
#include "host/file_system.h"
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

// libzip reads the archive; the new archive is spliced (zip_splice.h) from
// the old one's bytes and the new entries.
struct ZipArchive::State {
  DescriptionCopies copies;
  DescriptionEntry description;          // the chosen copy, or the archive's reason
  std::vector<zip_uint64_t> copy_index;  // each copy's entry
  std::optional<ArchiveFile> file;
  zip_t* zip = nullptr;
  bool layout_read = false;

  ~State() {
    if (zip != nullptr) zip_discard(zip);
  }

  void left(std::string_view reason) {
    description.left_as_it_is = reason;
    copies.left_as_it_is = reason;
  }

  void open(const std::string& path, std::string_view member) {
    std::error_code ec;
    host::FileStatus status;
    host::File archive = host::File::open_regular_source(path, ec, &status);
    if (!archive.is_open()) {
      return left(ec == std::errc::no_such_file_or_directory ? kNoSuchFile
                  : ec == std::errc::permission_denied       ? kNotZip
                                                             : kNotRegularFile);
    }
    open_file(store::FileBytes(std::move(archive), status), path, member);
  }

  void open_file(store::FileBytes bytes, const std::string& path, std::string_view member) {
    std::error_code ec;
    if (!bytes.is_open() || bytes.size() == 0) return left(kNotZip);
    const Recognition recognized = recognize_file(bytes, ec);
    if (ec || recognized.kind != ArchiveKind::kZip) return left(kNotZip);
    if (!recognized.readable()) return left(recognized.left_as_it_is);
    file.emplace(path, std::move(bytes));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = file->make_source(&error);
    if (source != nullptr) {
      zip = zip_open_from_source(source, ZIP_CHECKCONS, &error);
      if (zip == nullptr) zip_source_free(source);
    }
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (zip == nullptr) {
      if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
      return left(why_unopened());
    }
    int comment_length = 0;
    if (zip_get_archive_comment(zip, &comment_length, ZIP_FL_ENC_RAW) == nullptr)
      comment_length = 0;
    switch (file->read_layout(static_cast<std::size_t>(comment_length))) {
      case LayoutProblem::kNone:
        break;
      case LayoutProblem::kOverlapping:
        return left(kOverlap);
      case LayoutProblem::kNamesDiffer:
        return left(kNamesDiffer);
      case LayoutProblem::kUnreadable:
        return left(kNotZip);
    }
    layout_read = true;
    if (file->layout().entries.size() != static_cast<zip_uint64_t>(zip_get_num_entries(zip, 0))) {
      return left(kNotZip);
    }
    find_copies(member);
  }

  // Why libzip could not open the archive: an inconsistency it found is
  // named when it is one this program tells.
  std::string_view why_unopened() {
    switch (file->read_layout(file->comment_length())) {
      case LayoutProblem::kNamesDiffer:
        return kNamesDiffer;
      case LayoutProblem::kOverlapping:
        return kOverlap;
      case LayoutProblem::kUnreadable:
        return kNotZip;
      case LayoutProblem::kNone:
        break;
    }
    std::vector<std::string_view> names;
    for (const SplicedEntry& entry : file->layout().entries) names.push_back(entry.central.name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end() ? kNameTwice : kNotZip;
  }

  void find_copies(std::string_view member) {
    GatheredCopies gathered = gather(member);
    description = std::move(gathered.description);
    copies = std::move(gathered.copies);
    copy_index.assign(gathered.entries.begin(), gathered.entries.end());
  }

  GatheredCopies gather(std::string_view member) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    std::vector<std::string_view> names;
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name == nullptr && zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_MEMORY) {
        throw std::bad_alloc();
      }
      names.emplace_back(name == nullptr ? "" : name);
    }
    return gather_copies(
        names, member, [&](std::size_t i) { return is_folder(i, names[i]); },
        [&](std::size_t i, DescriptionEntry& entry) { read_copy(i, entry); });
  }

  bool is_folder(zip_uint64_t at, std::string_view name) {
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    if (zip_file_get_external_attributes(zip, at, 0, &system, &external) != 0) return false;
    return entry_kind(name, system == ZIP_OPSYS_DOS ? external & 0xFFFF : external) ==
           EntryKind::kDirectory;
  }

  // Reads the entry `at` into `out` (its name set), or says in it why it
  // cannot be used.
  void read_copy(zip_uint64_t at, DescriptionEntry& out) {
    const auto left_copy = [&out](std::string_view reason) { out.left_as_it_is = reason; };
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    zip_stat_t st;
    if (zip_file_get_external_attributes(zip, at, 0, &system, &external) != 0 ||
        zip_stat_index(zip, at, 0, &st) != 0) {
      return left_copy(kNotZip);
    }
    if (is_unsafe_name(out.name)) return left_copy(kUnsafeName);
    switch (entry_kind(out.name, system == ZIP_OPSYS_DOS ? external & 0xFFFF : external)) {
      case EntryKind::kDirectory:
        return left_copy(kDirectory);
      case EntryKind::kSymlink:
        return left_copy(kSymlink);
      case EntryKind::kFile:
        break;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return left_copy(kEncrypted);
    }
    if (!(st.valid & ZIP_STAT_COMP_METHOD) ||
        !(decoded_here(st.comp_method) || zip_compression_method_supported(st.comp_method, 0))) {
      return left_copy(kCompressionMethod);
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size >= kMaxDescriptionSize) return left_copy(kTooLarge);
    if (decoded_here(st.comp_method)) return decode_entry(at, st, out);
    read_entry(at, out);
  }

  // Reads at most `limit` bytes of the entry, its compressed bytes when
  // `flags` asks for them; false when libzip failed part way.
  bool read_up_to(zip_uint64_t at, zip_flags_t flags, std::string& bytes) {
    zip_file_t* entry = zip_fopen_index(zip, at, flags);
    if (entry == nullptr) {
      if (zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_MEMORY) throw std::bad_alloc();
      return false;
    }
    bytes.assign(kMaxEntryRead, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(entry, bytes.data() + got, bytes.size() - got);
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const bool out_of_memory =
        failed && zip_error_code_zip(zip_file_get_error(entry)) == ZIP_ER_MEMORY;
    zip_fclose(entry);
    if (out_of_memory) throw std::bad_alloc();
    bytes.resize(got);
    return !failed;
  }

  // Reads the entry's compressed bytes (no more than kMaxEntryRead of them),
  // decodes them into no more than the declared size and checks their CRC.
  void decode_entry(zip_uint64_t at, const zip_stat_t& st, DescriptionEntry& out) {
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_CRC)) {
      out.left_as_it_is = kDamaged;
      return;
    }
    // The flags that tell how an entry was imploded are the directory's.
    const CentralEntry& central = file->layout().entries[at].central;
    if (central.name != out.name || central.method != st.comp_method) {
      out.left_as_it_is = kDamaged;
      return;
    }
    std::string stored;
    if (!read_up_to(at, ZIP_FL_COMPRESSED, stored)) {
      out.left_as_it_is = kDamaged;
      return;
    }
    const auto size = static_cast<std::size_t>(st.size);  // under kMaxDescriptionSize
    const unpack::Unpacked decoded =
        st.comp_method == kShrunk
            ? unpack::unshrink(stored, size, kMaxEntryRead)
            : unpack::explode(stored, size, unpack::ImplodeSettings::from_flags(central.flags),
                              kMaxEntryRead);
    if (!decoded.complete() || crc32(0, reinterpret_cast<const Bytef*>(decoded.bytes.data()),
                                     static_cast<uInt>(decoded.bytes.size())) != st.crc) {
      out.left_as_it_is = kDamaged;
      return;
    }
    out.bytes = decoded.bytes;
  }

  void read_entry(zip_uint64_t at, DescriptionEntry& out) {
    std::string bytes;
    const bool whole = read_up_to(at, 0, bytes);
    if (bytes.size() >= kMaxDescriptionSize) {
      out.left_as_it_is = kTooLarge;
    } else if (!whole) {
      out.left_as_it_is = kDamaged;
    } else {
      out.bytes = std::move(bytes);
    }
  }

  void replace(const std::vector<std::optional<std::string>>& bytes,
               std::optional<std::string_view> comment, store::ReplacementBatch& batch,
               std::error_code& ec, const std::vector<NewContent>& also = {}) {
    ec.clear();
    std::vector<NewContent> contents = also;
    contents.reserve(bytes.size() + also.size());
    for (std::size_t k = 0; k < bytes.size() && k < copy_index.size(); ++k) {
      if (bytes[k]) contents.push_back({static_cast<std::size_t>(copy_index[k]), *bytes[k]});
    }
    write([&] { return splice_entries(file->layout(), contents, comment); }, batch, ec);
  }

  // Memory running out is said as such; the temporary file is gone then.
  template <typename MakePlan>
  void write(MakePlan make_plan, store::ReplacementBatch& batch, std::error_code& ec) {
    try {
      const std::optional<SplicePlan> plan = make_plan();
      if (!plan) {
        ec = std::make_error_code(std::errc::io_error);
        return;
      }
      file->write_plan(*plan, batch, ec);
    } catch (const std::bad_alloc&) {
      ec = std::make_error_code(std::errc::not_enough_memory);
      return;
    }
    if (!ec) {
      zip_discard(zip);  // the file is closed
      zip = nullptr;
    }
  }
};

ZipArchive::ZipArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::open(const std::string& path, std::string_view member) {
  auto state = std::make_unique<State>();
  state->open(path, member);
  return ZipArchive(std::move(state));
}

ZipArchive ZipArchive::open(store::FileBytes bytes, const std::string& path,
                            std::string_view member) {
  auto state = std::make_unique<State>();
  state->open_file(std::move(bytes), path, member);
  return ZipArchive(std::move(state));
}

const DescriptionEntry& ZipArchive::description() const { return state_->description; }
const DescriptionCopies& ZipArchive::copies() const { return state_->copies; }

std::string_view ZipArchive::comment() const {
  if (!state_->layout_read) return {};
  return std::string_view(state_->file->layout().end_record).substr(kZipEndSize);
}

void ZipArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                     std::error_code& ec) {
  std::vector<std::optional<std::string>> each(state_->copies.copies.size());
  if (!each.empty()) each[state_->copies.chosen] = std::string(bytes);
  replace_copies(each, batch, ec);
}

void ZipArchive::replace_copies(const std::vector<std::optional<std::string>>& bytes,
                                store::ReplacementBatch& batch, std::error_code& ec,
                                std::optional<std::string_view> comment) {
  if (!state_->copies.usable() || state_->copies.copies.empty() || state_->zip == nullptr) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, comment, batch, ec);
}

OtherCopies ZipArchive::copies_of(std::string_view member) {
  OtherCopies found;
  if (!state_->layout_read || state_->zip == nullptr) {
    found.copies.left_as_it_is = kNotZip;
    return found;
  }
  GatheredCopies gathered = state_->gather(member);
  found.copies = std::move(gathered.copies);
  if (found.copies.usable()) found.entries = std::move(gathered.entries);
  return found;
}

void ZipArchive::replace_entries(const std::vector<std::optional<std::string>>& bytes,
                                 const std::vector<NewContent>& others,
                                 std::optional<std::string_view> comment,
                                 store::ReplacementBatch& batch, std::error_code& ec) {
  if (!state_->layout_read || state_->zip == nullptr) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, comment, batch, ec, others);
}

void ZipArchive::replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                                 std::error_code& ec) {
  if (!state_->layout_read || state_->zip == nullptr) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  ec.clear();
  state_->write([&] { return splice_comment(state_->file->layout(), comment); }, batch, ec);
}

}  // namespace quorvine::archive
