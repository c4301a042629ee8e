#include "files/file_channels.h"

#include <algorithm>

#include "base/description.h"
#include "base/sites.h"
#include "files/text_reader.h"
#include "host/error_map.h"
#include "host/file_system.h"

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
  host::FileIdentity identity;
  bool shareable = false;  // a device such as the null device
  Site site;
  std::string path;                    // the host path, for a failure's cause
  std::unique_ptr<ByteSource> source;  // input
  std::string pending;                 // output and append: the transfer buffer
  bool cut_pending = false;            // output
  bool data_left = true;               // binary
  bool read_to_end = false;            // input: a read came back short
};

FileChannels::FileChannels() = default;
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

void FileChannels::open_file(std::string_view name, int channel, Mode mode, Site site) {
  if (channel < 1 || channel > kMaxChannel) raise_error(kBadFileNameOrNumber, site);
  check_name(name, site);
  std::string path = host::resolve_path(name);
  if (host::full_path_length(path) > host::max_path_length()) {
    raise_host_error(kBadFileName, site, path);
  }
  if (channels_[channel]) raise_host_error(kFileAlreadyOpen, site, path);

  // Another open channel on the same file may forbid this one.
  const bool others_open = std::any_of(channels_.begin(), channels_.end(),
                                       [](const auto& other) { return other != nullptr; });
  const host::FileStatus standing = others_open ? host::status_followed(path) : host::FileStatus{};
  if (standing.kind != host::FileKind::kMissing && standing.kind != host::FileKind::kDevice) {
    for (const auto& other : channels_) {
      if (other && !other->shareable && other->identity == standing.identity &&
          conflicts(mode, other->mode)) {
        raise_host_error(kFileAlreadyOpen, site, path);
      }
    }
  }

  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->site = site;
  ch->path = path;
  std::error_code ec;
  host::FileStatus seen;
  switch (mode) {
    case Mode::kInput:
      ch->file = host::File::open(path, host::Access::kRead, false, ec, &seen);
      break;
    case Mode::kOutput:
      // Never written through a link or into another name of a hard-linked
      // file: such a name gets a new file of its own.
      ch->file = host::File::open_unshared(path, ec, &seen);
      break;
    case Mode::kAppend:
      ch->file = host::File::open(path, host::Access::kReadWrite, true, ec, &seen);
      break;
    case Mode::kBinary:
      ch->file = host::File::open(path, host::Access::kReadWrite, true, ec);
      if (refused(ec)) ch->file = host::File::open(path, host::Access::kWrite, true, ec);
      if (refused(ec)) ch->file = host::File::open(path, host::Access::kRead, false, ec);
      break;
  }
  if (ec) {
    host::HostOp op = mode == Mode::kInput ? host::HostOp::kOpenInput : host::HostOp::kOpenCreate;
    raise_host_error(host::error_number_for(op, ec), site, path, ec);
  }
  // The status the open saw (a binary channel's opens look again).
  const host::FileStatus opened = mode == Mode::kBinary ? ch->file.status() : seen;
  ch->identity = opened.identity;
  ch->shareable = opened.kind == host::FileKind::kDevice;
  // Input comes only from a regular file or the null device: a FIFO or a
  // device that never ends (a link to /dev/zero, say) would never let the
  // run finish.
  if (mode == Mode::kInput && opened.kind != host::FileKind::kRegular && !opened.null_device) {
    raise_host_error(kPathFileAccessError, site, path);
  }

  if (mode == Mode::kInput) {
    Channel* raw = ch.get();
    ch->source = std::make_unique<ByteSource>([raw](char* buffer, std::size_t capacity) {
      // A read gives fewer bytes only at the end: the next would give none.
      if (raw->read_to_end) return std::size_t{0};
      std::error_code read_ec;
      std::size_t n = raw->file.read(buffer, capacity, read_ec);
      raw->read_to_end = n < capacity;
      if (read_ec) {
        raise_host_error(host::error_number_for(host::HostOp::kRead, read_ec),
                         raw->site.plus(kReadDelta), raw->path, read_ec);
      }
      return n;
    });
  } else if (mode == Mode::kOutput) {
    ch->cut_pending = true;
  } else if (mode == Mode::kAppend) {
    std::uint64_t size = ch->file.size(ec);
    if (!ec && size > 0) {
      std::uint64_t back = std::min<std::uint64_t>(size, kAppendLookBack);
      std::string tail(back, '\0');
      ch->file.seek(size - back, ec);
      std::size_t got = ec ? 0 : ch->file.read(tail.data(), tail.size(), ec);
      std::size_t mark = tail.substr(0, got).find(kEndMark);
      std::uint64_t start = mark == std::string::npos ? size : size - back + mark;
      if (!ec) ch->file.seek(start, ec);
    }
    if (ec) raise_host_error(host::error_number_for(host::HostOp::kRead, ec), site, path, ec);
  }
  if (mode != Mode::kInput && mode != Mode::kBinary) ch->pending.reserve(kTransferSize);
  channels_[channel] = std::move(ch);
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
    ch.file.truncate(0, ec);
    ch.cut_pending = false;
    if (ec) number = host::error_number_for(host::HostOp::kWrite, ec);
  }
  if (number == 0 && !ch.pending.empty()) {
    std::size_t written = ch.file.write(ch.pending.data(), ch.pending.size(), ec);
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
  put("\r\n");
}

std::uint64_t FileChannels::file_length(int channel) {
  Channel& ch = open_channel(channel);
  if (!ch.pending.empty()) flush_block(channel, ch.site.plus(kLengthDelta));
  std::error_code ec;
  std::uint64_t size = ch.file.size(ec);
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
  ch.file.seek(position == 0 ? 0 : position - 1, ec);
  std::size_t got = ec ? 0 : ch.file.read(target.data(), target.size(), ec);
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
