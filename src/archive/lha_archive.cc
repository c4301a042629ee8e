#include "archive/lha_archive.h"

#include <lha_decoder.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "archive/entry_choice.h"
#include "archive/lha_header.h"
#include "host/file_system.h"
#include "store/replacement.h"

namespace quorvine::archive {
namespace {

// The first read of a header: enough for nearly every one.
constexpr std::size_t kHeaderProbe = 512;
// Copies go to the host in pieces of this size.
constexpr std::size_t kCopyPiece = 1 << 20;

struct WalkedMember {
  std::uint64_t offset = 0;
  lha::Member member;
};

}  // namespace

struct LhaArchive::State {
  DescriptionEntry description;
  std::string path;
  host::File file;
  host::FileStatus opened;  // the file as it was read
  std::uint64_t size = 0;
  std::vector<WalkedMember> members;
  std::size_t chosen = 0;

  void left(const char* reason) { description.left_as_it_is = reason; }
  bool refused(const char* reason) {
    left(reason);
    return false;
  }

  std::string read_at(std::uint64_t offset, std::size_t length, std::error_code& ec) {
    if (offset >= size) return {};
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)),
                      '\0');
    file.seek(offset, ec);
    const std::size_t got = ec ? 0 : file.read(bytes.data(), bytes.size(), ec);
    bytes.resize(ec ? 0 : got);
    return bytes;
  }

  void open(const std::string& at_path, std::uint64_t offset) {
    path = at_path;
    std::error_code ec;
    file = host::File::open_regular_source(path, ec);
    if (!file.is_open()) {
      return left(ec == std::errc::no_such_file_or_directory ? kNoSuchFile
                  : ec == std::errc::permission_denied       ? kNotLha
                                                             : kNotRegularFile);
    }
    opened = file.status();
    size = file.size(ec);
    if (ec || size == 0) return left(kNotLha);
    if (!walk(offset)) return;
    find_description();
  }

  // Reads every member header from `offset` on, up to the end mark, the
  // file's end, or bytes that begin no header (kept as they are).
  bool walk(std::uint64_t offset) {
    std::error_code ec;
    std::uint64_t at = offset;
    while (at < size) {
      std::string bytes = read_at(at, kHeaderProbe, ec);
      lha::HeaderRead header = lha::parse_header(bytes);
      while (header.status == lha::HeaderStatus::kShort && header.needed > bytes.size() &&
             header.needed <= size - at && !ec) {
        bytes = read_at(at, header.needed, ec);
        header = lha::parse_header(bytes);
      }
      if (ec) return refused(kNotLha);
      if (header.status == lha::HeaderStatus::kEnd || header.status == lha::HeaderStatus::kNone) {
        break;
      }
      if (header.status == lha::HeaderStatus::kShort) {
        // The file ends inside something: a cut header is damage, a few
        // other bytes are what follows the last member.
        if (bytes.size() > 6 && lha::is_method_name(std::string_view(bytes).substr(2, 5))) {
          return refused(kDamagedLha);
        }
        break;
      }
      if (header.status == lha::HeaderStatus::kInvalid) return refused(kDamagedLha);
      const lha::Member& m = header.member;
      if (m.data_length > size - at - m.header_length) return refused(kDamagedLha);
      members.push_back({at, std::move(header.member)});
      at += members.back().member.header_length + members.back().member.data_length;
    }
    if (members.empty()) return refused(kNotLha);
    return true;
  }

  void find_description() {
    std::vector<std::string_view> names;
    names.reserve(members.size());
    // A Unix link is stored as a directory named "name|target".
    for (const WalkedMember& walked : members) {
      const std::string_view path = walked.member.path;
      names.push_back(walked.member.method == "-lhd-" ? path.substr(0, path.find('|')) : path);
    }
    const std::optional<std::size_t> found = choose_description(names);
    if (!found) return left(kNoDescription);
    chosen = *found;
    const lha::Member& m = members[chosen].member;
    description.name = names[chosen];
    if (is_unsafe_name(m.path)) return left(kUnsafeName);
    if (m.method == "-lhd-") {
      return left(m.path.find('|') != std::string::npos ? kSymlink : kDirectory);
    }
    switch (entry_kind(m.path, static_cast<std::uint32_t>(m.unix_mode) << 16)) {
      case EntryKind::kDirectory:
        return left(kDirectory);
      case EntryKind::kSymlink:
        return left(kSymlink);
      case EntryKind::kFile:
        break;
    }
    std::string method = m.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (type == nullptr) return left(kCompressionMethod);
    if (m.original_length >= kMaxDescriptionSize) return left(kTooLarge);
    read_member(type, m);
  }

  // The decoder's source: the member's compressed bytes, never more.
  struct Source {
    State* state;
    std::uint64_t next;
    std::uint64_t end;
    bool failed = false;
  };
  static size_t feed(void* buffer, size_t length, void* user) {
    auto* source = static_cast<Source*>(user);
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, source->end - source->next));
    if (wanted == 0) return 0;
    std::error_code ec;
    const std::string bytes = source->state->read_at(source->next, wanted, ec);
    if (ec) source->failed = true;
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
    source->next += bytes.size();
    return bytes.size();
  }

  void read_member(LHADecoderType* type, const lha::Member& m) {
    const std::uint64_t data = members[chosen].offset + m.header_length;
    Source source{this, data, data + m.data_length};
    // The decoder stops where the header says the member ends; it is asked
    // for no more than kMaxEntryRead bytes either way.
    LHADecoder* decoder = lha_decoder_new(
        type, &State::feed, &source,
        static_cast<size_t>(std::min<std::uint64_t>(m.original_length, kMaxEntryRead)));
    if (decoder == nullptr) return left(kDamaged);
    std::string bytes(kMaxEntryRead, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const size_t n = lha_decoder_read(decoder, reinterpret_cast<uint8_t*>(bytes.data() + got),
                                        bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(decoder);
    bytes.resize(got);
    if (got >= kMaxDescriptionSize) return left(kTooLarge);
    if (source.failed || got != m.original_length || lha::crc16(bytes) != m.data_crc) {
      return left(kDamaged);
    }
    description.bytes = std::move(bytes);
  }

  // Copies [from, to) of the archive to `out`.
  bool copy_range(std::uint64_t from, std::uint64_t to, store::Replacement& out,
                  std::error_code& ec) {
    std::string piece;
    for (std::uint64_t at = from; at < to;) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, to - at));
      piece = read_at(at, length, ec);
      if (ec) return false;
      if (piece.size() != length) {
        ec = std::make_error_code(std::errc::io_error);  // the archive shrank meanwhile
        return false;
      }
      if (!write_all(out, piece, ec)) return false;
      at += length;
    }
    return true;
  }

  static bool write_all(store::Replacement& out, std::string_view bytes, std::error_code& ec) {
    if (out.write(bytes.data(), bytes.size(), ec) == bytes.size()) return true;
    if (!ec) ec = std::make_error_code(std::errc::no_space_on_device);
    return false;
  }

  void replace(std::string_view text, store::ReplacementBatch& batch, std::error_code& ec) {
    ec.clear();
    const WalkedMember& walked = members[chosen];
    const lha::Member& m = walked.member;
    const std::string old_header = read_at(walked.offset, m.header_length, ec);
    if (ec) return;
    const std::optional<std::string> header = lha::stored_header(old_header, m, text);
    if (!header) {
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    const host::PathParts parts = host::split_path(path);
    store::Replacement replacement = store::Replacement::begin(batch.disk(), parts.directory,
                                                               parts.name, ec, /*owner_only=*/true);
    if (!replacement.is_open()) {
      if (!ec) ec = std::make_error_code(std::errc::io_error);
      return;
    }
    store::Replacement& out = replacement;
    const std::uint64_t member_end = walked.offset + m.header_length + m.data_length;
    if (!copy_range(0, walked.offset, out, ec) || !write_all(out, *header, ec) ||
        !write_all(out, text, ec) || !copy_range(member_end, size, out, ec)) {
      return;  // the replacement removes its file
    }
    // Windows renames nothing over a file that is still open.
    file.close();
    batch.add(std::move(replacement), opened, ec);
  }
};

LhaArchive::LhaArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
LhaArchive::LhaArchive(LhaArchive&&) noexcept = default;
LhaArchive& LhaArchive::operator=(LhaArchive&&) noexcept = default;
LhaArchive::~LhaArchive() = default;

LhaArchive LhaArchive::open(const std::string& path, std::uint64_t offset) {
  auto state = std::make_unique<State>();
  state->open(path, offset);
  return LhaArchive(std::move(state));
}

const DescriptionEntry& LhaArchive::description() const { return state_->description; }

void LhaArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                     std::error_code& ec) {
  if (!state_->description.usable() || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, batch, ec);
}

}  // namespace quorvine::archive
