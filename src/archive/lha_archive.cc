#include "archive/lha_archive.h"

#include <lha_decoder.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "archive/entry_choice.h"
#include "archive/lha_header.h"
#include "archive/spliced_rewrite.h"
#include "host/file_system.h"
#include "store/replacement.h"

namespace quorvine::archive {
namespace {

// The first read of a header: enough for nearly every one.
constexpr std::size_t kHeaderProbe = 512;

struct WalkedMember {
  std::uint64_t offset = 0;
  lha::Member member;
};

}  // namespace

struct LhaArchive::State {
  DescriptionEntry description;
  std::string path;
  store::FileBytes file;  // its status is the file's as it was opened
  std::vector<WalkedMember> members;
  DescriptionCopies copies;
  std::vector<std::size_t> copy_members;  // each copy's member
  bool walked = false;                    // every member header was read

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

  void open(const std::string& at_path, std::uint64_t offset, std::string_view member) {
    std::error_code ec;
    host::FileStatus status;
    host::File opened_file = host::File::open_regular_source(at_path, ec, &status);
    if (!opened_file.is_open()) {
      path = at_path;
      return left(ec == std::errc::no_such_file_or_directory ? kNoSuchFile
                  : ec == std::errc::permission_denied       ? kNotLha
                                                             : kNotRegularFile);
    }
    open_file(store::FileBytes(std::move(opened_file), status), at_path, offset, member);
  }

  void open_file(store::FileBytes archive, const std::string& at_path, std::uint64_t offset,
                 std::string_view member) {
    path = at_path;
    file = std::move(archive);
    if (!file.is_open() || file.size() == 0) return left(kNotLha);
    if (!walk(offset)) return;
    walked = true;
    find_copies(member);
  }

  // Reads every member header from `offset` on, up to the end mark, the
  // file's end, or bytes that begin no header (kept as they are).
  bool walk(std::uint64_t offset) {
    std::error_code ec;
    std::uint64_t at = offset;
    while (at < file.size()) {
      std::string bytes = read_at(at, kHeaderProbe, ec);
      lha::HeaderRead header = lha::parse_header(bytes);
      while (header.status == lha::HeaderStatus::kShort && header.needed > bytes.size() &&
             header.needed <= file.size() - at && !ec) {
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
      if (m.data_length > file.size() - at - m.header_length) return refused(kDamagedLha);
      members.push_back({at, std::move(header.member)});
      at += members.back().member.header_length + members.back().member.data_length;
    }
    if (members.empty()) return refused(kNotLha);
    return true;
  }

  // The member's name as the entry rule sees it: a Unix link is stored as a
  // directory named "name|target".
  static std::string_view name_of(const lha::Member& m) {
    const std::string_view path = m.path;
    return m.method == "-lhd-" ? path.substr(0, path.find('|')) : path;
  }

  void find_copies(std::string_view member) {
    GatheredCopies gathered = gather(member);
    description = std::move(gathered.description);
    copies = std::move(gathered.copies);
    copy_members = std::move(gathered.entries);
  }

  GatheredCopies gather(std::string_view member) {
    std::vector<std::string_view> names;
    names.reserve(members.size());
    for (const WalkedMember& walked : members) names.push_back(name_of(walked.member));
    return gather_copies(
        names, member,
        [&](std::size_t i) {
          const lha::Member& m = members[i].member;
          return m.method == "-lhd-" && m.path.find('|') == std::string::npos;
        },
        [&](std::size_t i, DescriptionEntry& entry) {
          read_copy(members[i].member, members[i].offset, entry);
        });
  }

  void read_copy(const lha::Member& m, std::uint64_t offset, DescriptionEntry& out) {
    const auto refuse = [&out](std::string_view reason) { out.left_as_it_is = reason; };
    if (is_unsafe_name(m.path)) return refuse(kUnsafeName);
    if (m.method == "-lhd-") {
      return refuse(m.path.find('|') != std::string::npos ? kSymlink : kDirectory);
    }
    switch (entry_kind(m.path, static_cast<std::uint32_t>(m.unix_mode) << 16)) {
      case EntryKind::kDirectory:
        return refuse(kDirectory);
      case EntryKind::kSymlink:
        return refuse(kSymlink);
      case EntryKind::kFile:
        break;
    }
    std::string method = m.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (type == nullptr) return refuse(kCompressionMethod);
    if (m.original_length >= kMaxDescriptionSize) return refuse(kTooLarge);
    read_member(type, m, offset, out);
  }

  // The decoder's source: the member's compressed bytes, never more.
  struct Source {
    State* state;
    std::uint64_t next;
    std::uint64_t end;
    bool failed = false;
    bool out_of_memory = false;
  };
  // liblhasa's C frames are never unwound: a failure here (memory running
  // out) ends the member's data, and the read is refused.
  static size_t feed(void* buffer, size_t length, void* user) noexcept {
    auto* source = static_cast<Source*>(user);
    try {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(length, source->end - source->next));
      if (wanted == 0) return 0;
      std::error_code ec;
      const std::string bytes = source->state->read_at(source->next, wanted, ec);
      if (ec) source->failed = true;
      std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
      source->next += bytes.size();
      return bytes.size();
    } catch (...) {
      source->failed = true;
      source->out_of_memory = true;
      return 0;
    }
  }

  void read_member(LHADecoderType* type, const lha::Member& m, std::uint64_t offset,
                   DescriptionEntry& out) {
    const auto refuse = [&out](std::string_view reason) { out.left_as_it_is = reason; };
    const std::uint64_t data = offset + m.header_length;
    Source source{this, data, data + m.data_length};
    // The decoder stops where the header says the member ends; it is asked
    // for no more than kMaxEntryRead bytes either way.
    LHADecoder* decoder = lha_decoder_new(
        type, &State::feed, &source,
        static_cast<size_t>(std::min<std::uint64_t>(m.original_length, kMaxEntryRead)));
    if (decoder == nullptr) return refuse(kDamaged);
    std::string bytes(kMaxEntryRead, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const size_t n = lha_decoder_read(decoder, reinterpret_cast<uint8_t*>(bytes.data() + got),
                                        bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(decoder);
    if (source.out_of_memory) throw std::bad_alloc();
    bytes.resize(got);
    if (got >= kMaxDescriptionSize) return refuse(kTooLarge);
    if (source.failed || got != m.original_length || lha::crc16(bytes) != m.data_crc) {
      return refuse(kDamaged);
    }
    out.bytes = std::move(bytes);
  }

  void replace(const std::vector<std::optional<std::string>>& texts, store::ReplacementBatch& batch,
               std::error_code& ec, const std::vector<NewContent>& others = {}) {
    ec.clear();
    // The new headers first: nothing is made when one cannot be.
    std::vector<Splice> splices;
    for (const NewContent& content : contents_with_copies(texts, copy_members, others)) {
      if (content.entry >= members.size()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
      }
      const WalkedMember& walked = members[content.entry];
      const std::string old_header = read_at(walked.offset, walked.member.header_length, ec);
      if (ec) return;
      const std::optional<std::string> header =
          lha::stored_header(old_header, walked.member, content.bytes);
      if (!header) {
        ec = std::make_error_code(std::errc::io_error);
        return;
      }
      splices.push_back({walked.offset, walked.member.header_length + walked.member.data_length,
                         *header + std::string(content.bytes)});
    }
    stage_spliced(file, path, std::move(splices), batch, ec);
  }
};

LhaArchive::LhaArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
LhaArchive::LhaArchive(LhaArchive&&) noexcept = default;
LhaArchive& LhaArchive::operator=(LhaArchive&&) noexcept = default;
LhaArchive::~LhaArchive() = default;

LhaArchive LhaArchive::open(const std::string& path, std::uint64_t offset,
                            std::string_view member) {
  auto state = std::make_unique<State>();
  state->open(path, offset, member);
  return LhaArchive(std::move(state));
}

LhaArchive LhaArchive::open(store::FileBytes bytes, const std::string& path, std::uint64_t offset,
                            std::string_view member) {
  auto state = std::make_unique<State>();
  state->open_file(std::move(bytes), path, offset, member);
  return LhaArchive(std::move(state));
}

const DescriptionEntry& LhaArchive::description() const { return state_->description; }
const DescriptionCopies& LhaArchive::copies() const { return state_->copies; }

void LhaArchive::replace_description(std::string_view bytes, store::ReplacementBatch& batch,
                                     std::error_code& ec) {
  std::vector<std::optional<std::string>> each(state_->copies.copies.size());
  if (!each.empty()) each[state_->copies.chosen] = std::string(bytes);
  replace_copies(each, batch, ec);
}

void LhaArchive::replace_copies(const std::vector<std::optional<std::string>>& bytes,
                                store::ReplacementBatch& batch, std::error_code& ec) {
  if (!state_->copies.usable() || state_->copies.copies.empty() || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, batch, ec);
}

OtherCopies LhaArchive::copies_of(std::string_view member) {
  OtherCopies found;
  if (!state_->walked || !state_->file.is_open()) {
    found.copies.left_as_it_is = kNotLha;
    return found;
  }
  GatheredCopies gathered = state_->gather(member);
  found.copies = std::move(gathered.copies);
  if (found.copies.usable()) found.entries = std::move(gathered.entries);
  return found;
}

void LhaArchive::replace_entries(const std::vector<std::optional<std::string>>& bytes,
                                 const std::vector<NewContent>& others,
                                 store::ReplacementBatch& batch, std::error_code& ec) {
  if (!state_->walked || !state_->file.is_open()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  state_->replace(bytes, batch, ec, others);
}

}  // namespace quorvine::archive
