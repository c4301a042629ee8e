#include "archive/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "archive/zip_headers.h"

namespace quorvine::archive {
namespace {

// A reader of `file` for the header parser; a failure of the host is kept in
// `ec` and ends every later read.
ReadAt reader_of(host::File& file, std::uint64_t size, std::error_code& ec) {
  return [&file, size, &ec](std::uint64_t offset, std::size_t length) {
    if (ec || offset > size) return std::string();
    const auto available = std::min<std::uint64_t>(length, size - offset);
    std::string bytes(static_cast<std::size_t>(available), '\0');
    file.seek(offset, ec);
    const std::size_t got = ec ? 0 : file.read(bytes.data(), bytes.size(), ec);
    bytes.resize(ec ? 0 : got);
    return bytes;
  };
}

// The position a seek asks for, from `current` and `end`; nothing when it
// falls before the start or beyond what a file offset holds.
std::optional<std::uint64_t> seek_target(const zip_source_args_seek_t& args, std::uint64_t current,
                                         std::uint64_t end) {
  std::int64_t base = 0;
  switch (args.whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<std::int64_t>(current);
      break;
    case SEEK_END:
      base = static_cast<std::int64_t>(end);
      break;
    default:
      return std::nullopt;
  }
  if (args.offset < 0 ? base < -args.offset
                      : base > std::numeric_limits<std::int64_t>::max() - args.offset) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(base + args.offset);
}

}  // namespace

ArchiveFile::ArchiveFile(const std::string& path, host::File file, std::uint64_t size)
    : parts_(host::split_path(path)), file_(std::move(file)), size_(size), opened_(file_.status()) {
  zip_error_init(&error_);
}

EntryLayout ArchiveFile::read_layout(std::size_t comment_length) {
  std::error_code ec;
  const ReadAt read_at = reader_of(file_, size_, ec);
  const auto entries = read_central_directory(size_, comment_length, read_at);
  if (!entries || ec) return EntryLayout::kUnreadable;
  const EntryLayout layout = entry_layout(*entries, read_at);
  if (ec) return EntryLayout::kUnreadable;
  kept_prefix_ = entries->empty() ? 0 : entries->front().local_offset;
  for (const CentralEntry& entry : *entries) {
    kept_prefix_ = std::min(kept_prefix_, entry.local_offset);
  }
  return layout;
}

void ArchiveFile::keep_dos_times(std::vector<EntryTime> entries, std::size_t comment_length) {
  kept_times_ = std::move(entries);
  comment_length_ = comment_length;
}

zip_source_t* ArchiveFile::make_source(zip_error_t* error) {
  return zip_source_function_create(&ArchiveFile::callback, this, error);
}

zip_int64_t ArchiveFile::callback(void* self, void* data, zip_uint64_t length,
                                  zip_source_cmd_t command) noexcept {
  auto* file = static_cast<ArchiveFile*>(self);
  try {
    return file->handle(data, length, command);
  } catch (const std::bad_alloc&) {
    return file->fail(ZIP_ER_MEMORY, std::make_error_code(std::errc::not_enough_memory));
  } catch (...) {
    return file->fail(ZIP_ER_INTERNAL, std::make_error_code(std::errc::io_error));
  }
}

zip_int64_t ArchiveFile::fail(int zip_error, std::error_code ec) {
  host_error_ = ec;
  zip_error_set(&error_, zip_error, ec.value());
  return -1;
}

zip_int64_t ArchiveFile::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_OPEN:
      position_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read(static_cast<char*>(data), length);
    case ZIP_SOURCE_SEEK:
      return seek_read(data, length);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(position_);
    case ZIP_SOURCE_STAT: {
      zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->size = size_;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;  // the file stays open as long as this object lives
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);

    case ZIP_SOURCE_BEGIN_WRITE:
      return begin_write();
    case ZIP_SOURCE_WRITE:
      return write(static_cast<const char*>(data), length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek_write(data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(write_position_);
    case ZIP_SOURCE_COMMIT_WRITE:
      return commit_write();
    case ZIP_SOURCE_ROLLBACK_WRITE:
      pending_.clear();
      replacement_ = store::Replacement();  // removes the temporary file
      return 0;
    case ZIP_SOURCE_REMOVE:  // an archive emptied of every entry: never asked for here
    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t ArchiveFile::begin_write() {
  std::error_code ec;
  if (batch_ == nullptr) return fail(ZIP_ER_INTERNAL, std::make_error_code(std::errc::io_error));
  replacement_ = store::Replacement::begin(batch_->disk(), parts_.directory, parts_.name, ec, true);
  if (!replacement_.is_open()) {
    return fail(ZIP_ER_TMPOPEN, ec ? ec : std::make_error_code(std::errc::io_error));
  }
  write_position_ = 0;
  write_end_ = 0;
  pending_.clear();
  // The bytes in front of the first entry, in pieces, through the buffer
  // the entries take too.
  std::vector<char> piece;
  for (std::uint64_t at = 0; at < kept_prefix_;) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, kept_prefix_ - at)));
    file_.seek(at, ec);
    if (ec) return fail(ZIP_ER_SEEK, ec);
    const std::size_t got = file_.read(piece.data(), piece.size(), ec);
    if (ec) return fail(ZIP_ER_READ, ec);
    if (got < piece.size()) return fail(ZIP_ER_EOF, std::make_error_code(std::errc::io_error));
    if (write(piece.data(), piece.size()) < 0) return -1;
    at += got;
  }
  return 0;
}

zip_int64_t ArchiveFile::commit_write() {
  if (flush() < 0 || put_back_dos_times() < 0) return -1;
  if (batch_ == nullptr) return fail(ZIP_ER_INTERNAL, std::make_error_code(std::errc::io_error));
  // Everything is read by now. Windows renames nothing over a file that is
  // still open.
  file_.close();
  std::error_code ec;
  batch_->add(std::move(replacement_), opened_, ec);
  return ec ? fail(ZIP_ER_WRITE, ec) : 0;
}

zip_int64_t ArchiveFile::read(char* data, std::size_t length) {
  std::error_code ec;
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t buffered_end = buffer_start_ + buffered_.size();
    if (position_ >= buffer_start_ && position_ < buffered_end) {
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(length - done, buffered_end - position_));
      std::memcpy(data + done, buffered_.data() + (position_ - buffer_start_), n);
      done += n;
      position_ += n;
      continue;
    }
    file_.seek(position_, ec);
    if (ec) return fail(ZIP_ER_SEEK, ec);
    if (length - done >= kBufferSize) {  // large reads skip the buffer
      const std::size_t got = file_.read(data + done, length - done, ec);
      if (ec) return fail(ZIP_ER_READ, ec);
      done += got;
      position_ += got;
      break;
    }
    // No more than the file holds from here: a small archive's buffer is
    // as small (many archives may be open at once).
    const std::uint64_t left = position_ < size_ ? size_ - position_ : 0;
    buffered_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(kBufferSize, std::max<std::uint64_t>(left, length - done)))));
    const std::size_t got = file_.read(buffered_.data(), buffered_.size(), ec);
    buffered_.resize(got);
    buffer_start_ = position_;
    if (ec) return fail(ZIP_ER_READ, ec);
    if (got == 0) break;
  }
  return static_cast<zip_int64_t>(done);
}

zip_int64_t ArchiveFile::write(const char* data, std::size_t length) {
  if (!pending_.empty() && write_position_ != pending_start_ + pending_.size() && flush() < 0) {
    return -1;
  }
  if (pending_.empty()) pending_start_ = write_position_;
  pending_.insert(pending_.end(), data, data + length);
  write_position_ += length;
  write_end_ = std::max(write_end_, write_position_);
  if (pending_.size() >= kBufferSize && flush() < 0) return -1;
  return static_cast<zip_int64_t>(length);
}

zip_int64_t ArchiveFile::flush() {
  if (pending_.empty()) return 0;
  std::error_code ec;
  host::File& file = replacement_.file();
  file.seek(pending_start_, ec);
  if (ec) return fail(ZIP_ER_SEEK, ec);
  const std::size_t wrote = replacement_.write(pending_.data(), pending_.size(), ec);
  const bool short_write = wrote < pending_.size();
  pending_.clear();
  if (short_write) {
    return fail(ZIP_ER_WRITE, ec ? ec : std::make_error_code(std::errc::no_space_on_device));
  }
  return 0;
}

std::optional<std::vector<CentralEntry>> ArchiveFile::central_directory(
    std::size_t comment_length) {
  std::error_code ec;
  auto entries = read_central_directory(size_, comment_length, reader_of(file_, size_, ec));
  if (ec) return std::nullopt;
  return entries;
}

zip_int64_t ArchiveFile::put_back_dos_times() {
  if (kept_times_.empty()) return 0;
  std::error_code ec;
  const auto old_entries =
      read_central_directory(size_, comment_length_, reader_of(file_, size_, ec));
  if (ec) return fail(ZIP_ER_READ, ec);
  host::File& out = replacement_.file();
  const auto new_entries =
      read_central_directory(write_end_, comment_length_, reader_of(out, write_end_, ec));
  if (ec) return fail(ZIP_ER_READ, ec);
  if (!old_entries || !new_entries || !same_names(*old_entries, kept_times_) ||
      !same_names(*new_entries, kept_times_)) {
    return 0;
  }
  const ReadAt read_new = reader_of(out, write_end_, ec);
  for (std::size_t i = 0; i < kept_times_.size(); ++i) {
    const CentralEntry& was = (*old_entries)[i];
    const CentralEntry& now = (*new_entries)[i];
    if (was.dos_time == now.dos_time && was.dos_date == now.dos_date) continue;
    if (dos_fields_as_utc(was.dos_time, was.dos_date) != kept_times_[i].mtime) continue;
    const std::string local = read_new(now.local_offset, kLocalHeaderSize + now.name.size());
    if (ec) return fail(ZIP_ER_READ, ec);
    if (!is_local_header_of(local, now.name)) continue;
    if (put_back_fields(was, now) < 0) return -1;
  }
  return 0;
}

bool ArchiveFile::same_names(const std::vector<CentralEntry>& entries,
                             const std::vector<EntryTime>& kept) {
  if (entries.size() != kept.size()) return false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (entries[i].name != kept[i].name) return false;
  }
  return true;
}

zip_int64_t ArchiveFile::put_back_fields(const CentralEntry& was, const CentralEntry& now) {
  const char fields[4] = {
      static_cast<char>(was.dos_time & 0xFF), static_cast<char>(was.dos_time >> 8),
      static_cast<char>(was.dos_date & 0xFF), static_cast<char>(was.dos_date >> 8)};
  std::error_code ec;
  for (const std::uint64_t at :
       {now.central_offset + kCentralTimeField, now.local_offset + kLocalTimeField}) {
    replacement_.file().seek(at, ec);
    if (ec) return fail(ZIP_ER_SEEK, ec);
    if (replacement_.write(fields, sizeof fields, ec) < sizeof fields) {
      return fail(ZIP_ER_WRITE, ec ? ec : std::make_error_code(std::errc::no_space_on_device));
    }
  }
  return 0;
}

zip_int64_t ArchiveFile::seek_read(void* data, zip_uint64_t length) {
  const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
  if (args == nullptr) return -1;
  const std::optional<std::uint64_t> target = seek_target(*args, position_, size_);
  if (!target || *target > size_) {
    zip_error_set(&error_, ZIP_ER_INVAL, 0);
    return -1;
  }
  position_ = *target;
  return 0;
}

zip_int64_t ArchiveFile::seek_write(void* data, zip_uint64_t length) {
  const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
  if (args == nullptr) return -1;
  const std::optional<std::uint64_t> target = seek_target(*args, write_position_, write_end_);
  if (!target) {
    zip_error_set(&error_, ZIP_ER_INVAL, 0);
    return -1;
  }
  write_position_ = *target;  // the next flush seeks there
  return 0;
}

}  // namespace quorvine::archive
