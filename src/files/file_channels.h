// Files addressed by channel numbers 1 to 255, each open in one of four
// modes. Every file the run reads or writes itself goes through here.
//
// Failures throw RunError with the error number of the run. A channel opened
// at site S reports later failures at S+2 (reads), S+4 (writes), S+6 (close)
// and S+8 (length), so the report tells which use of which file failed.
#ifndef QUORVINE_FILES_FILE_CHANNELS_H_
#define QUORVINE_FILES_FILE_CHANNELS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "host/file_system.h"

namespace quorvine::store {
class NameScope;
}  // namespace quorvine::store

namespace quorvine::files {

enum class Mode { kInput, kOutput, kAppend, kBinary };

inline constexpr int kMaxChannel = 255;
inline constexpr std::size_t kTransferSize = 512;

// The whole of a file as the run has it in hand, having just written it or
// read it in a directory no other run changes: the host path its name
// resolved to, its bytes, and its status then.
struct FileInHand {
  std::string path;
  std::string bytes;
  host::FileStatus status;
};

class FileChannels {
 public:
  // `names`, when given, is the scope of the run the channels serve: names
  // are resolved through it, and it is told of every file an open creates.
  explicit FileChannels(store::NameScope* names = nullptr);
  // Releases the handles without writing buffered output (the run closes its
  // channels explicitly with close_all).
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Opens `name` on `channel`. Checked in this order: the channel number (52),
  // the name (52 empty, 68 drive, 64 bad byte or too long), the channel in use
  // (55), the same file open on another channel in a conflicting mode (55),
  // then the system open (53 missing for input, 76 no such path, 67 no
  // handle, 75 refused, 70 lock or read-only medium).
  //   input:  existing regular file (or the null device: a FIFO or another
  //           device is 75), read from its first byte
  //   output: created when missing; cut to zero length at the first write,
  //           or at the close if nothing is written; a symlink or a
  //           hard-linked file at the name is replaced by a new file, never
  //           written through
  //   append: created when missing; writing starts at the first byte 26
  //           among the last 128 bytes, or at the end
  //   binary: created when missing; read and write, else write, else read
  void open_file(std::string_view name, int channel, Mode mode, Site site);

  // Opens `name` on `channel` for input or binary as open_file does, the
  // channel reading `file`, which `name` resolved to, in place of the file
  // itself. Every check of open_file is made; the name is not looked up and
  // the file not opened again.
  void open_in_hand(std::string_view name, const FileInHand& file, int channel, Mode mode,
                    Site site);

  // Opens `name` on `channel` in `mode` (append) as open_file does, on
  // `file`: the file `path`, which the caller holds open (and locked) and
  // keeps open after the channel is closed, `status` being its status now.
  // Every check of open_file is made; the look-up and the system open are
  // the caller's. `start`, when given, is where the writing starts, as the
  // caller knows it from what it wrote itself; else it is looked for.
  void open_held(std::string_view name, const std::string& path, int channel, Mode mode, Site site,
                 host::File& file, const host::FileStatus& status,
                 std::optional<std::uint64_t> start = std::nullopt);

  // The checks of open_file before the system open, for a caller that opens
  // `name` itself: the channel number, the name, the channel in use.
  // Returns the name resolved, and whether it stood when it was looked up.
  std::string checked_path(std::string_view name, int channel, Site site, bool* exists = nullptr);
  // The check of open_file that `path`, whose open found `opened`, is not
  // open on another channel in a mode that `mode` conflicts with (55).
  void check_not_open_elsewhere(const std::string& path, Mode mode, Site site,
                                const host::FileStatus& opened) const;

  // Input channels: every byte `channel` reads from now on is kept too, up
  // to `limit` bytes, for kept().
  void keep_bytes(int channel, std::size_t limit);
  // The file as read, once the channel has met the end of its data (read up
  // to it: the bytes after a byte 26 may be missing); nullopt before, or
  // when there were more than the limit.
  std::optional<FileInHand> kept(int channel) const;

  // The status the open of `channel` saw.
  const host::FileStatus& opened(int channel) const;
  // Output and append channels: where the next byte goes, counting what is
  // buffered.
  std::uint64_t write_position(int channel) const;

  // Input channels.
  // On an input channel not yet read: passes a UTF-8 byte-order mark at the
  // file's start and says whether there was one.
  bool skip_byte_order_mark(int channel);
  std::string read_field(int channel);
  std::string read_line(int channel);
  bool at_end(int channel);

  // Any open channel: the file's length (buffered output written first).
  std::uint64_t file_length(int channel);
  // Binary channels: overwrites `target` with the bytes from `position`
  // (1 is the first byte) on; missing bytes become 0 and clear data_left.
  void read_bytes(int channel, std::uint64_t position, std::string& target);
  bool data_left(int channel) const;

  // Output and append channels: the bytes and CR LF, through a 512-byte
  // buffer. A short write is "Disk full": the channel is closed first.
  void write_line(int channel, std::string_view text);
  // The same without the CR LF: the bytes as they are.
  void write_bytes(int channel, std::string_view text) { write_text(channel, text, false); }

  // Passes over a channel that is not open. Writes out buffered output; a
  // failure closes the channel anyway and then throws.
  void close_file(int channel);
  // Closes every open channel. Throws on the first channel whose output
  // cannot be written; that channel is closed, so calling again goes on with
  // the rest.
  void close_all();

  bool is_open(int channel) const;

  // The name rules of open_file alone: throws 52, 68 or 64.
  static void check_name(std::string_view name, Site site);

  struct Channel;

 private:
  Channel& open_channel(int channel);
  const Channel& open_channel(int channel) const;
  void write_text(int channel, std::string_view text, bool line_end);
  void flush_block(int channel, Site site);
  [[noreturn]] void fail_and_close(int channel, int number, Site site, const std::error_code& ec);

  // checked_path for a name already resolved to `path`.
  void check_resolved(std::string_view name, const std::string& path, int channel, Site site) const;
  // The checks of a resolved path: its full length, the channel in use.
  void check_path(const std::string& path, int channel, Site site) const;
  // Binds `ch`, its file open, to `channel` after the checks that need the
  // file's status, and sets it up for its mode.
  // `start` as for open_held.
  void bind(std::unique_ptr<Channel> ch, int channel, const std::string& path,
            std::optional<std::uint64_t> start = std::nullopt);

  store::NameScope* names_;
  std::array<std::unique_ptr<Channel>, kMaxChannel + 1> channels_;
};

}  // namespace quorvine::files

#endif  // QUORVINE_FILES_FILE_CHANNELS_H_
