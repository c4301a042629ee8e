#include "archive/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace quorvine::archive {
namespace {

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
    : parts_(host::split_path(path)), file_(std::move(file)), size_(size) {
  zip_error_init(&error_);
}

zip_source_t* ArchiveFile::make_source(zip_error_t* error) {
  return zip_source_function_create(&ArchiveFile::callback, this, error);
}

zip_int64_t ArchiveFile::callback(void* self, void* data, zip_uint64_t length,
                                  zip_source_cmd_t command) {
  return static_cast<ArchiveFile*>(self)->handle(data, length, command);
}

zip_int64_t ArchiveFile::fail(int zip_error, std::error_code ec) {
  host_error_ = ec;
  zip_error_set(&error_, zip_error, ec.value());
  return -1;
}

zip_int64_t ArchiveFile::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  std::error_code ec;
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_OPEN:
      position_ = 0;
      file_.seek(0, ec);
      return ec ? fail(ZIP_ER_SEEK, ec) : 0;
    case ZIP_SOURCE_READ: {
      const std::size_t got = file_.read(static_cast<char*>(data), length, ec);
      if (ec) return fail(ZIP_ER_READ, ec);
      position_ += got;
      return static_cast<zip_int64_t>(got);
    }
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
      replacement_ = host::Replacement::begin(parts_.directory, parts_.name, ec);
      if (!replacement_.is_open()) {
        return fail(ZIP_ER_TMPOPEN, ec ? ec : std::make_error_code(std::errc::io_error));
      }
      write_position_ = 0;
      write_end_ = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const std::size_t wrote =
          replacement_.file().write(static_cast<const char*>(data), length, ec);
      write_position_ += wrote;
      write_end_ = std::max(write_end_, write_position_);
      if (wrote < length) {
        return fail(ZIP_ER_WRITE, ec ? ec : std::make_error_code(std::errc::no_space_on_device));
      }
      return static_cast<zip_int64_t>(wrote);
    }
    case ZIP_SOURCE_SEEK_WRITE:
      return seek_write(data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(write_position_);
    case ZIP_SOURCE_COMMIT_WRITE:
      replacement_.commit(host::Durability::kSynced, ec);
      return ec ? fail(ZIP_ER_RENAME, ec) : 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      replacement_ = host::Replacement();  // removes the temporary file
      return 0;
    case ZIP_SOURCE_REMOVE:  // an archive emptied of every entry: never asked for here
    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t ArchiveFile::seek_read(void* data, zip_uint64_t length) {
  const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
  if (args == nullptr) return -1;
  const std::optional<std::uint64_t> target = seek_target(*args, position_, size_);
  if (!target || *target > size_) {
    zip_error_set(&error_, ZIP_ER_INVAL, 0);
    return -1;
  }
  std::error_code ec;
  file_.seek(*target, ec);
  if (ec) return fail(ZIP_ER_SEEK, ec);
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
  std::error_code ec;
  replacement_.file().seek(*target, ec);
  if (ec) return fail(ZIP_ER_SEEK, ec);
  write_position_ = *target;
  return 0;
}

}  // namespace quorvine::archive
