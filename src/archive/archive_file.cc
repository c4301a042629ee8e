#include "archive/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "archive/recognizer.h"
#include "archive/zip_headers.h"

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

ArchiveFile::ArchiveFile(const std::string& path, store::FileBytes bytes)
    : parts_(host::split_path(path)), bytes_(std::move(bytes)) {
  zip_error_init(&error_);
}

LayoutProblem ArchiveFile::read_layout(std::size_t comment_length) {
  std::error_code ec;
  LayoutRead read = read_zip_layout(bytes_.size(), comment_length, reader_of(bytes_, ec));
  if (ec) return LayoutProblem::kUnreadable;
  if (read.problem == LayoutProblem::kNone) layout_ = std::move(read.layout);
  return read.problem;
}

std::size_t ArchiveFile::comment_length() {
  std::error_code ec;
  return end_comment_length(bytes_.size(), reader_of(bytes_, ec)).value_or(0);
}

void ArchiveFile::write_plan(const SplicePlan& plan, store::ReplacementBatch& batch,
                             std::error_code& ec) {
  ec.clear();
  store::Replacement replacement =
      store::Replacement::begin(batch.disk(), parts_.directory, parts_.name, ec, true);
  if (!replacement.is_open()) {
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    return;
  }
  const auto write_all = [&](const char* data, std::size_t length) {
    if (replacement.write(data, length, ec) == length) return true;
    if (!ec) ec = std::make_error_code(std::errc::no_space_on_device);
    return false;
  };
  std::vector<char> piece;
  for (const Piece& part : plan) {
    if (part.length == 0) {
      if (!write_all(part.bytes.data(), part.bytes.size())) return;
      continue;
    }
    for (std::uint64_t at = part.from; at < part.from + part.length;) {
      piece.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(kCopyPiece, part.from + part.length - at)));
      const std::size_t got = bytes_.read(at, piece.data(), piece.size(), ec);
      if (ec) return;
      if (got < piece.size()) {
        ec = std::make_error_code(std::errc::io_error);  // the archive shrank meanwhile
        return;
      }
      if (!write_all(piece.data(), piece.size())) return;
      at += got;
    }
  }
  // Everything is read by now. Windows renames nothing over a file that is
  // still open.
  bytes_.close();
  batch.add(std::move(replacement), bytes_.status(), ec);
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
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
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
      st->size = bytes_.size();
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;  // the file stays open as long as this object lives
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);

    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t ArchiveFile::read(char* data, std::size_t length) {
  std::error_code ec;
  const std::size_t got = bytes_.read(position_, data, length, ec);
  if (ec) return fail(ZIP_ER_READ, ec);
  position_ += got;
  return static_cast<zip_int64_t>(got);
}

std::optional<std::vector<CentralEntry>> ArchiveFile::central_directory(
    std::size_t comment_length) {
  std::error_code ec;
  auto entries = read_central_directory(bytes_.size(), comment_length, reader_of(bytes_, ec));
  if (ec) return std::nullopt;
  return entries;
}

zip_int64_t ArchiveFile::seek_read(void* data, zip_uint64_t length) {
  const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
  if (args == nullptr) return -1;
  const std::optional<std::uint64_t> target = seek_target(*args, position_, bytes_.size());
  if (!target || *target > bytes_.size()) {
    zip_error_set(&error_, ZIP_ER_INVAL, 0);
    return -1;
  }
  position_ = *target;
  return 0;
}

}  // namespace quorvine::archive
