#include "archive/arj_archive.h"

#include <lha_decoder.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "archive/arj_header.h"
#include "archive/description_copies.h"
#include "archive/entry_choice.h"
#include "archive/spliced_rewrite.h"
#include "host/file_system.h"
#include "store/replacement.h"
#include "unpack/arj_fastest.h"

namespace quorvine::archive {
namespace {

// The first read of a header: enough for nearly every one.
constexpr std::size_t kHeaderProbe = 512;
// The biggest compressed description read: a stored one under the size limit
// or a coded one whose coding made it larger.
constexpr std::uint64_t kMaxCompressedRead = kMaxEntryRead + kMaxEntryRead / 8 + 1024;

struct WalkedMember {
  std::uint64_t offset = 0;
  arj::Header header;
};

bool is_listed(const arj::Header& h) {
  return h.file_type != arj::kVolumeLabel && h.file_type != arj::kChapterLabel;
}

}  // namespace

struct ArjArchive::State {
  DescriptionEntry description;
  std::string path;
  store::FileBytes file;  // its status is the file's as it was opened
  std::vector<WalkedMember> members;
  DescriptionCopies copies;
  std::vector<std::size_t> copy_members;  // each copy's member
  WalkedMember main_header;
  bool writable = false;  // the walk found nothing to refuse

  void left(std::string_view reason) {
    description.left_as_it_is = reason;
    copies.left_as_it_is = reason;
  }
  bool refused(const char* reason) {
    left(reason);
    return false;
  }

  std::string read_at(std::uint64_t offset, std::size_t length, std::error_code& ec) {
    return file.read(offset, length, ec);
  }

  // The header at `at`, read whole however long it is (within the format's
  // bound).
  arj::HeaderRead header_at(std::uint64_t at, std::error_code& ec) {
    std::string bytes = read_at(at, kHeaderProbe, ec);
    arj::HeaderRead read = arj::parse_header(bytes);
    while (read.status == arj::HeaderStatus::kShort && read.needed > bytes.size() &&
           read.needed <= file.size() - at && !ec) {
      bytes = read_at(at, std::max(read.needed, bytes.size() * 2), ec);
      read = arj::parse_header(bytes);
    }
    return read;
  }

  void open(const std::string& at_path, std::uint64_t offset, std::string_view member) {
    std::error_code ec;
    host::FileStatus status;
    host::File opened_file = host::File::open_regular_source(at_path, ec, &status);
    if (!opened_file.is_open()) {
      path = at_path;
      return left(ec == std::errc::no_such_file_or_directory ? kNoSuchFile
                  : ec == std::errc::permission_denied       ? kNotArj
                                                             : kNotRegularFile);
    }
    open_file(store::FileBytes(std::move(opened_file), status), at_path, offset, member);
  }

  void open_file(store::FileBytes archive, const std::string& at_path, std::uint64_t offset,
                 std::string_view member) {
    path = at_path;
    file = std::move(archive);
    if (!file.is_open() || file.size() == 0 || offset >= file.size()) return left(kNotArj);
    if (!walk(offset)) return;
    writable = true;
    find_copies(member);
  }

  // What in the main header keeps the archive from being written anew.
  bool main_allows(const arj::Header& main) {
    if ((main.flags & arj::kVolume) != 0) return refused(kArjVolumes);
    if ((main.flags & arj::kSecured) != 0 || main.envelope_position != 0 ||
        main.envelope_length != 0) {
      return refused(kArjSecured);
    }
    if (main.last_chapter != 0) return refused(kArjChapters);
    return true;
  }

  // Reads the main header at `offset` and every local header after it, up to
  // the end header, which must end the file.
  bool walk(std::uint64_t offset) {
    std::error_code ec;
    const arj::HeaderRead main = header_at(offset, ec);
    if (ec || main.status != arj::HeaderStatus::kHeader) return refused(kNotArj);
    if (!main_allows(main.header)) return false;
    main_header = {offset, main.header};
    std::uint64_t at = offset + main.header.length;
    for (;;) {
      const arj::HeaderRead read = header_at(at, ec);
      if (ec) return refused(kNotArj);
      if (read.status == arj::HeaderStatus::kEnd) break;
      if (read.status != arj::HeaderStatus::kHeader) return refused(kDamagedArj);
      const arj::Header& h = read.header;
      if (h.compressed > file.size() - at - h.length) return refused(kDamagedArj);
      if ((h.flags & (arj::kVolume | arj::kExtFile)) != 0) return refused(kArjSplitMember);
      if (h.file_type == arj::kChapterLabel || h.first_chapter != 0 || h.last_chapter != 0) {
        return refused(kArjChapters);
      }
      members.push_back({at, read.header});
      at += h.length + h.compressed;
    }
    if (file.size() - at != arj::kEndLength) return refused(kArjAfterEnd);
    return true;
  }

  void find_copies(std::string_view member) {
    std::vector<std::size_t> entries;
    GatheredCopies gathered = gather(member, entries);
    description = std::move(gathered.description);
    copies = std::move(gathered.copies);
    copy_members = std::move(entries);
  }

  // The copies of `member`, and in `entries` each one's index in members.
  GatheredCopies gather(std::string_view member, std::vector<std::size_t>& entries) {
    std::vector<std::string_view> names;
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!is_listed(members[i].header)) continue;
      names.push_back(members[i].header.name);
      listed.push_back(i);
    }
    GatheredCopies gathered = gather_copies(
        names, member,
        [&](std::size_t i) { return members[listed[i]].header.file_type == arj::kDirectoryType; },
        [&](std::size_t i, DescriptionEntry& entry) { read_copy(members[listed[i]], entry); });
    for (const std::size_t i : gathered.entries) entries.push_back(listed[i]);
    return gathered;
  }

  void read_copy(const WalkedMember& walked, DescriptionEntry& out) {
    const auto refuse = [&out](std::string_view reason) { out.left_as_it_is = reason; };
    const arj::Header& h = walked.header;
    if (is_unsafe_name(h.name)) return refuse(kUnsafeName);
    if (h.file_type == arj::kDirectoryType) return refuse(kDirectory);
    const std::uint32_t external =
        h.os == arj::kUnixHost ? static_cast<std::uint32_t>(h.access_mode) << 16 : h.access_mode;
    switch (entry_kind(h.name, external)) {
      case EntryKind::kDirectory:
        return refuse(kDirectory);
      case EntryKind::kSymlink:
        return refuse(kSymlink);
      case EntryKind::kFile:
        break;
    }
    if (h.file_type != arj::kBinary && h.file_type != arj::kText) return refuse(kDamagedArj);
    if ((h.flags & arj::kGarbled) != 0) return refuse(kEncrypted);
    if (h.original >= kMaxDescriptionSize) return refuse(kTooLarge);
    if (h.method > 4) return refuse(kCompressionMethod);
    if (h.compressed > kMaxCompressedRead) return refuse(kTooLarge);
    std::error_code ec;
    const std::string data =
        read_at(walked.offset + h.length, static_cast<std::size_t>(h.compressed), ec);
    if (ec || data.size() != h.compressed) return refuse(kDamaged);
    std::optional<std::string> bytes = decode(h, data);
    if (!bytes || bytes->size() != h.original || arj::crc32(*bytes) != h.crc) {
      return refuse(kDamaged);
    }
    out.bytes = std::move(*bytes);
  }

  // The decoder's source: the member's compressed bytes, never more.
  struct Source {
    std::string_view rest;
  };
  static size_t feed(void* buffer, size_t length, void* user) {
    auto* source = static_cast<Source*>(user);
    const std::size_t n = std::min<std::size_t>(length, source->rest.size());
    std::copy_n(source->rest.data(), n, static_cast<char*>(buffer));
    source->rest.remove_prefix(n);
    return n;
  }

  // The member's data decoded: at most its declared size, which is under the
  // description limit.
  static std::optional<std::string> decode(const arj::Header& h, std::string_view data) {
    if (h.method == 0) return std::string(data);
    if (h.method == 4) {
      unpack::Unpacked unpacked = unpack::arj_fastest(data, h.original, kMaxEntryRead);
      if (!unpacked.complete()) return std::nullopt;
      return std::move(unpacked.bytes);
    }
    // Methods 1 to 3 are LHA's -lh6- coding over a smaller window, which
    // the -lh6- decoder reads as it stands.
    char name[] = "-lh6-";
    LHADecoderType* type = lha_decoder_for_name(name);
    if (type == nullptr) return std::nullopt;
    Source source{data};
    LHADecoder* decoder = lha_decoder_new(type, &State::feed, &source, h.original);
    if (decoder == nullptr) return std::nullopt;
    std::string bytes(h.original, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const size_t n = lha_decoder_read(decoder, reinterpret_cast<uint8_t*>(bytes.data() + got),
                                        bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(decoder);
    bytes.resize(got);
    return bytes;
  }

  // Each copy `texts` gives new bytes for, as a stored member; the main
  // header with `comment`, when there is one.
  void replace(const std::vector<std::optional<std::string>>& texts,
               const std::optional<std::string_view>& comment, store::ReplacementBatch& batch,
               std::error_code& ec, const std::vector<NewContent>& others = {}) {
    ec.clear();
    // The new headers first: nothing is made when one cannot be.
    std::vector<Splice> splices;
    if (comment) {
      const std::string old_header = read_at(main_header.offset, main_header.header.length, ec);
      if (ec) return;
      std::optional<std::string> header =
          arj::with_comment(old_header, main_header.header, *comment);
      if (!header) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
      }
      splices.push_back({main_header.offset, main_header.header.length, std::move(*header)});
    }
    for (const NewContent& content : contents_with_copies(texts, copy_members, others)) {
      if (content.entry >= members.size()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
      }
      const WalkedMember& walked = members[content.entry];
      const arj::Header& h = walked.header;
      const std::string old_header = read_at(walked.offset, h.length, ec);
      if (ec) return;
      const std::optional<std::string> header = arj::stored_header(old_header, h, content.bytes);
      if (!header) {
        ec = std::make_error_code(std::errc::io_error);
        return;
      }
      splices.push_back(
          {walked.offset, h.length + h.compressed, *header + std::string(content.bytes)});
    }
    stage_spliced(file, path, std::move(splices), batch, ec);
  }
};

ArjArchive::ArjArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArjArchive::ArjArchive(ArjArchive&&) noexcept = default;
ArjArchive& ArjArchive::operator=(ArjArchive&&) noexcept = default;
ArjArchive::~ArjArchive() = default;

ArjArchive ArjArchive::open(const std::string& path, std::uint64_t offset,
                            std::string_view member) {
  auto state = std::make_unique<State>();
  state->open(path, offset, member);
  return ArjArchive(std::move(state));
}

ArjArchive ArjArchive::open(store::FileBytes bytes, const std::string& path, std::uint64_t offset,
                            std::string_view member) {
  auto state = std::make_unique<State>();
  state->open_file(std::move(bytes), path, offset, member);
  return ArjArchive(std::move(state));
}

const DescriptionEntry& ArjArchive::description() const { return state_->description; }
const DescriptionCopies& ArjArchive::copies() const { return state_->copies; }

std::string_view ArjArchive::comment() const {
  return state_->writable ? std::string_view(state_->main_header.header.comment)
                          : std::string_view();
}

void ArjArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                     std::error_code& ec) {
  std::vector<std::optional<std::string>> each(state_->copies.copies.size());
  if (!each.empty()) each[state_->copies.chosen] = std::string(bytes);
  replace_copies(each, batch, ec);
}

void ArjArchive::replace_copies(const std::vector<std::optional<std::string>>& bytes,
                                store::ReplacementBatch& batch, std::error_code& ec,
                                std::optional<std::string_view> comment) {
  if (!state_->copies.usable() || state_->copies.copies.empty() || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, comment, batch, ec);
}

void ArjArchive::replace_comment(std::string_view comment, store::ReplacementBatch& batch,
                                 std::error_code& ec) {
  if (!state_->writable || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace({}, comment, batch, ec);
}

OtherCopies ArjArchive::copies_of(std::string_view member) {
  OtherCopies found;
  if (!state_->writable || !state_->file.is_open()) {
    found.copies.left_as_it_is = kNotArj;
    return found;
  }
  std::vector<std::size_t> entries;
  GatheredCopies gathered = state_->gather(member, entries);
  found.copies = std::move(gathered.copies);
  if (found.copies.usable()) found.entries = std::move(entries);
  return found;
}

void ArjArchive::replace_entries(const std::vector<std::optional<std::string>>& bytes,
                                 const std::vector<NewContent>& others,
                                 std::optional<std::string_view> comment,
                                 store::ReplacementBatch& batch, std::error_code& ec) {
  if (!state_->writable || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, comment, batch, ec, others);
}

}  // namespace quorvine::archive
