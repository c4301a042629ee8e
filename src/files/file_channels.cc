#include "files/file_channels.h"

#include <algorithm>

#include "base/description.h"
#include "base/sites.h"
#include "files/text_reader.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "store/name_scope.h"

namespace quorvine::files {
namespace {

constexpr std::uint16_t kReadDelta = 2;
constexpr std::uint16_t kWriteDelta = 4;
constexpr std::uint16_t kCloseDelta = 6;
constexpr std::uint16_t kLengthDelta = 8;
constexpr std::size_t kAppendLookBack = 128;

bool conflicts(Mode opening, Mode open) {
  if (opening == Mode::kOutput || opening == Mode::kAppend) return true;
  return open == Mode::kOutput || open == Mode::kAppend;
}

bool refused(std::error_code ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system;
}

// What `read` returns; a failure of it that names no file names `path`.
template <typename Read>
auto naming_file(const std::string& path, Read read) {
  try {
    return read();
  } catch (RunError& error) {
    if (error.path.empty()) error.path = path;
    throw;
  }
}

}  // namespace

struct FileChannels::Channel {
  Mode mode = Mode::kInput;
  host::File file;
  host::File* held = nullptr;  // a file the caller holds, used in place of `file`
  host::FileStatus status;     // what the open saw
  bool shareable = false;      // a device such as the null device
  Site site;
  std::string path;                    // the host path, for a failure's cause
  std::unique_ptr<ByteSource> source;  // input
  std::string pending;                 // output and append: the transfer buffer
  bool cut_pending = false;            // output
  bool data_left = true;               // binary
  bool read_to_end = false;            // input: nothing more to read
  std::uint64_t consumed = 0;          // input: bytes read so far
  std::optional<std::string> memory;   // input, binary: the bytes read in place of the file's
  std::uint64_t position = 0;          // output and append on a regular file: the next write
  bool wrote = false;                  // bytes written (or cut) through the channel
  bool keep = false;                   // input: the bytes read are kept...
  std::size_t keep_limit = 0;
  std::string kept;
  bool kept_too_many = false;

  host::File& io() { return held != nullptr ? *held : file; }
  bool regular() const { return status.kind == host::FileKind::kRegular; }
  // A regular file's bytes are read and written at their positions; a device
  // or a FIFO has none, and is read and written as it comes.
  std::size_t write_out(const char* data, std::size_t size, std::error_code& ec) {
    if (!regular()) return io().write(data, size, ec);
    const std::size_t written = io().write_at(position, data, size, ec);
    position += written;
    return written;
  }
  // Up to `capacity` bytes of an input channel's file, from its start on.
  std::size_t fill(char* buffer, std::size_t capacity) {
    if (read_to_end) return 0;
    std::size_t n = 0;
    if (memory) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, memory->size() - consumed));
      std::copy_n(memory->data() + consumed, n, buffer);
      consumed += n;
      read_to_end = consumed == memory->size();
    } else {
      // A regular file is read to the length its open saw (one that shows
      // no length, as some special files do, to its end).
      const bool sized = regular() && status.size > 0;
      const std::size_t want =
          sized
              ? static_cast<std::size_t>(std::min<std::uint64_t>(capacity, status.size - consumed))
              : capacity;
      std::error_code ec;
      n = want == 0 ? 0 : io().read(buffer, want, ec);
      consumed += n;
      // A read gives fewer bytes only at the end: the next would give none.
      read_to_end = n < want || (sized && consumed >= status.size);
      if (ec) {
        raise_host_error(host::error_number_for(host::HostOp::kRead, ec), site.plus(kReadDelta),
                         path, ec);
      }
    }
    if (keep) {
      if (kept.size() + n > keep_limit) {
        keep = false;
        kept_too_many = true;
        std::string().swap(kept);
      } else {
        kept.append(buffer, n);
      }
    }
    return n;
  }
};

FileChannels::FileChannels(store::NameScope* names) : names_(names) {}
FileChannels::~FileChannels() = default;

void FileChannels::check_name(std::string_view name, Site site) {
  if (name.empty()) raise_error(kBadFileNameOrNumber, site);
  if (host::names_a_drive(name)) raise_error(kDeviceUnavailable, site);
  for (char c : name) {
    if (host::is_forbidden_name_byte(static_cast<unsigned char>(c))) {
      raise_error(kBadFileName, site);
    }
  }
}

std::string FileChannels::checked_path(std::string_view name, int channel, Site site,
                                       bool* exists) {
  if (channel < 1 || channel > kMaxChannel) raise_error(kBadFileNameOrNumber, site);
  check_name(name, site);
  host::ResolvedName resolved = names_ != nullptr
                                    ? names_->look_up(name)
                                    : host::ResolvedName{host::resolve_path(name), false};
  check_path(resolved.path, channel, site);
  if (exists != nullptr) *exists = resolved.exists;
  return std::move(resolved.path);
}

void FileChannels::check_resolved(std::string_view name, const std::string& path, int channel,
                                  Site site) const {
  if (channel < 1 || channel > kMaxChannel) raise_error(kBadFileNameOrNumber, site);
  check_name(name, site);
  check_path(path, channel, site);
}

void FileChannels::check_path(const std::string& path, int channel, Site site) const {
  const std::size_t length =
      names_ != nullptr ? names_->full_path_length(path) : host::full_path_length(path);
  if (length > host::max_path_length()) raise_host_error(kBadFileName, site, path);
  if (channels_[channel]) raise_host_error(kFileAlreadyOpen, site, path);
}

void FileChannels::check_not_open_elsewhere(const std::string& path, Mode mode, Site site,
                                            const host::FileStatus& opened) const {
  if (opened.kind == host::FileKind::kMissing || opened.kind == host::FileKind::kDevice) return;
  for (const auto& other : channels_) {
    if (other && !other->shareable && other->status.identity == opened.identity &&
        conflicts(mode, other->mode)) {
      raise_host_error(kFileAlreadyOpen, site, path);
    }
  }
}

void FileChannels::open_file(std::string_view name, int channel, Mode mode, Site site) {
  bool exists = false;
  std::string path = checked_path(name, channel, site, &exists);

  // Another open channel on the same file may forbid this one. An open for
  // output may replace what stands at the name, so that is looked at first
  // (unless the scope knows nothing stands there); the other opens change
  // nothing that is there, so the file they open is what is compared.
  const bool others_open = std::any_of(channels_.begin(), channels_.end(),
                                       [](const auto& other) { return other != nullptr; });
  if (others_open && mode == Mode::kOutput &&
      !(names_ != nullptr && names_->known_kind(path) == host::FileKind::kMissing)) {
    check_not_open_elsewhere(path, mode, site, host::status_followed(path));
  }

  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->site = site;
  ch->path = path;
  std::error_code ec;
  switch (mode) {
    case Mode::kInput:
      ch->file = host::File::open(path, host::Access::kRead, false, ec, &ch->status);
      break;
    case Mode::kOutput:
      // Never written through a link or into another name of a hard-linked
      // file: such a name gets a new file of its own.
      ch->file = host::File::open_unshared(
          path, ec, &ch->status,
          names_ != nullptr ? names_->directory_status(host::split_path(path).directory) : nullptr);
      break;
    case Mode::kAppend:
      ch->file = host::File::open(path, host::Access::kReadWrite, true, ec, &ch->status);
      break;
    case Mode::kBinary:
      ch->file = host::File::open(path, host::Access::kReadWrite, true, ec, &ch->status);
      if (refused(ec))
        ch->file = host::File::open(path, host::Access::kWrite, true, ec, &ch->status);
      if (refused(ec))
        ch->file = host::File::open(path, host::Access::kRead, false, ec, &ch->status);
      break;
  }
  if (ec) {
    // As the look before the open would have found it.
    if (others_open && mode != Mode::kOutput) {
      check_not_open_elsewhere(path, mode, site, host::status_followed(path));
    }
    host::HostOp op = mode == Mode::kInput ? host::HostOp::kOpenInput : host::HostOp::kOpenCreate;
    raise_host_error(host::error_number_for(op, ec), site, path, ec);
  }
  if (names_ != nullptr) {
    // An output name now holds the file opened (a fresh one in place of a
    // link); the other opens made a file only where none stood.
    if (mode == Mode::kOutput) {
      names_->note_present(path, ch->status.kind);
    } else if (!exists && mode != Mode::kInput) {
      names_->note_present(path, host::FileKind::kRegular);
    }
  }
  if (others_open && mode != Mode::kOutput) check_not_open_elsewhere(path, mode, site, ch->status);
  bind(std::move(ch), channel, path);
}

void FileChannels::open_in_hand(std::string_view name, const FileInHand& file, int channel,
                                Mode mode, Site site) {
  check_resolved(name, file.path, channel, site);
  if (mode != Mode::kInput && mode != Mode::kBinary) raise_error(kBadFileNameOrNumber, site);
  check_not_open_elsewhere(file.path, mode, site, file.status);
  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->site = site;
  ch->path = file.path;
  ch->status = file.status;
  ch->memory = file.bytes;
  bind(std::move(ch), channel, file.path);
}

void FileChannels::open_held(std::string_view name, const std::string& path, int channel, Mode mode,
                             Site site, host::File& file, const host::FileStatus& status,
                             std::optional<std::uint64_t> start) {
  check_resolved(name, path, channel, site);
  check_not_open_elsewhere(path, mode, site, status);
  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->site = site;
  ch->path = path;
  ch->status = status;
  ch->held = &file;
  bind(std::move(ch), channel, path, start);
}

void FileChannels::bind(std::unique_ptr<Channel> ch, int channel, const std::string& path,
                        std::optional<std::uint64_t> start) {
  const Mode mode = ch->mode;
  const Site site = ch->site;
  ch->shareable = ch->status.kind == host::FileKind::kDevice;
  // Input comes only from a regular file or the null device: a FIFO or a
  // device that never ends (a link to /dev/zero, say) would never let the
  // run finish.
  if (mode == Mode::kInput && !ch->regular() && !ch->status.null_device) {
    raise_host_error(kPathFileAccessError, site, path);
  }

  std::error_code ec;
  if (mode == Mode::kInput) {
    Channel* raw = ch.get();
    ch->source = std::make_unique<ByteSource>(
        [raw](char* buffer, std::size_t capacity) { return raw->fill(buffer, capacity); });
  } else if (mode == Mode::kOutput) {
    // A file that was empty when opened has nothing to cut.
    ch->cut_pending = !(ch->regular() && ch->status.size == 0);
  } else if (mode == Mode::kAppend && ch->regular() && start) {
    ch->position = *start;
  } else if (mode == Mode::kAppend && ch->regular()) {
    const std::uint64_t size = ch->status.size;
    ch->position = size;
    if (size > 0) {
      std::uint64_t back = std::min<std::uint64_t>(size, kAppendLookBack);
      std::string tail(back, '\0');
      std::size_t got = ch->io().read_at(size - back, tail.data(), tail.size(), ec);
      std::size_t mark = tail.substr(0, got).find(kEndMark);
      if (mark != std::string::npos) ch->position = size - back + mark;
    }
    if (ec) raise_host_error(host::error_number_for(host::HostOp::kRead, ec), site, path, ec);
  }
  if (mode != Mode::kInput && mode != Mode::kBinary) ch->pending.reserve(kTransferSize);
  channels_[channel] = std::move(ch);
}

void FileChannels::keep_bytes(int channel, std::size_t limit) {
  Channel& ch = open_channel(channel);
  ch.keep = ch.source != nullptr;
  ch.keep_limit = limit;
}

std::optional<FileInHand> FileChannels::kept(int channel) const {
  const Channel& ch = open_channel(channel);
  if (!ch.keep || ch.kept_too_many || !ch.source || ch.source->data_left()) return std::nullopt;
  return FileInHand{ch.path, ch.kept, ch.status};
}

const host::FileStatus& FileChannels::opened(int channel) const {
  return open_channel(channel).status;
}

std::uint64_t FileChannels::write_position(int channel) const {
  const Channel& ch = open_channel(channel);
  return ch.position + ch.pending.size();
}

FileChannels::Channel& FileChannels::open_channel(int channel) {
  if (channel < 1 || channel > kMaxChannel || !channels_[channel]) {
    raise_error(kBadFileNameOrNumber, sites::kChannelUse);
  }
  return *channels_[channel];
}

const FileChannels::Channel& FileChannels::open_channel(int channel) const {
  return const_cast<FileChannels*>(this)->open_channel(channel);
}

bool FileChannels::is_open(int channel) const {
  return channel >= 1 && channel <= kMaxChannel && channels_[channel] != nullptr;
}

void FileChannels::fail_and_close(int channel, int number, Site site, const std::error_code& ec) {
  const std::string path = channels_[channel]->path;
  channels_[channel].reset();
  raise_host_error(number, site, path, ec);
}

bool FileChannels::skip_byte_order_mark(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.source) raise_error(kBadFileNameOrNumber, ch.site.plus(kReadDelta));
  return naming_file(ch.path, [&] { return ch.source->skip_prefix(kByteOrderMark); });
}

std::string FileChannels::read_field(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.source) raise_error(kBadFileNameOrNumber, ch.site.plus(kReadDelta));
  return naming_file(ch.path,
                     [&] { return files::read_field(*ch.source, ch.site.plus(kReadDelta)); });
}

std::string FileChannels::read_line(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.source) raise_error(kBadFileNameOrNumber, ch.site.plus(kReadDelta));
  return naming_file(ch.path,
                     [&] { return files::read_line(*ch.source, ch.site.plus(kReadDelta)); });
}

bool FileChannels::at_end(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.source) raise_error(kBadFileNameOrNumber, ch.site.plus(kReadDelta));
  return naming_file(ch.path, [&] { return files::at_end(*ch.source); });
}

// Writes the transfer buffer to the file, making a pending cut first. A
// failure closes the channel and is reported at `site`.
void FileChannels::flush_block(int channel, Site site) {
  Channel& ch = *channels_[channel];
  if (ch.pending.empty() && !ch.cut_pending) return;
  std::error_code ec;
  int number = 0;
  if (ch.cut_pending) {
    ch.io().truncate(0, ec);
    ch.cut_pending = false;
    ch.wrote = true;
    if (ec) number = host::error_number_for(host::HostOp::kWrite, ec);
  }
  if (number == 0 && !ch.pending.empty()) {
    ch.wrote = true;
    std::size_t written = ch.write_out(ch.pending.data(), ch.pending.size(), ec);
    if (ec) {
      number = host::error_number_for(host::HostOp::kWrite, ec);
    } else if (written < ch.pending.size()) {
      number = kDiskFull;
    }
  }
  ch.pending.clear();
  if (number != 0) fail_and_close(channel, number, site, ec);
}

void FileChannels::write_line(int channel, std::string_view text) {
  write_text(channel, text, true);
}

void FileChannels::write_text(int channel, std::string_view text, bool line_end) {
  Channel& ch = open_channel(channel);
  if (ch.mode != Mode::kOutput && ch.mode != Mode::kAppend) {
    raise_error(kBadFileNameOrNumber, ch.site.plus(kWriteDelta));
  }
  auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t room = kTransferSize - ch.pending.size();
      std::size_t n = std::min(room, bytes.size());
      ch.pending.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (ch.pending.size() == kTransferSize) flush_block(channel, ch.site.plus(kWriteDelta));
    }
  };
  put(text);
  if (line_end) put("\r\n");
}

std::uint64_t FileChannels::file_length(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.pending.empty()) flush_block(channel, ch.site.plus(kLengthDelta));
  // Nothing written through the channel: the length its open saw.
  if (ch.memory) return ch.memory->size();
  if (!ch.wrote) return ch.status.size;
  std::error_code ec;
  std::uint64_t size = ch.io().size(ec);
  if (ec) {
    raise_host_error(host::error_number_for(host::HostOp::kRead, ec), ch.site.plus(kLengthDelta),
                     ch.path, ec);
  }
  return size;
}

void FileChannels::read_bytes(int channel, std::uint64_t position, std::string& target) {
  Channel& ch = open_channel(channel);
  if (ch.mode != Mode::kBinary) raise_error(kBadFileNameOrNumber, ch.site.plus(kReadDelta));
  if (target.empty()) return;
  std::error_code ec;
  const std::uint64_t at = position == 0 ? 0 : position - 1;
  std::size_t got = 0;
  if (ch.memory) {
    if (at < ch.memory->size()) {
      got = std::min<std::size_t>(target.size(), ch.memory->size() - static_cast<std::size_t>(at));
      std::copy_n(ch.memory->data() + at, got, target.data());
    }
  } else if (ch.regular()) {
    got = ch.io().read_at(at, target.data(), target.size(), ec);
  } else {
    ch.io().seek(at, ec);
    if (!ec) got = ch.io().read(target.data(), target.size(), ec);
  }
  if (ec) {
    raise_host_error(host::error_number_for(host::HostOp::kRead, ec), ch.site.plus(kReadDelta),
                     ch.path, ec);
  }
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(got), target.end(), '\0');
  ch.data_left = got == target.size();
}

bool FileChannels::data_left(int channel) const {
  const Channel& ch = open_channel(channel);
  return ch.source ? ch.source->data_left() : ch.data_left;
}

void FileChannels::close_file(int channel) {
  if (!is_open(channel)) return;
  flush_block(channel, channels_[channel]->site.plus(kCloseDelta));
  channels_[channel].reset();
}

void FileChannels::close_all() {
  for (int i = 1; i <= kMaxChannel; ++i) close_file(i);
}

}  // namespace quorvine::files
