#include "archive/spliced_rewrite.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "host/path_names.h"

namespace quorvine::archive {
namespace {

// The archive is copied a piece of this many bytes at a time.
constexpr std::size_t kCopyPiece = 1 << 20;

bool write_all(store::Replacement& out, std::string_view bytes, std::error_code& ec) {
  if (out.write(bytes.data(), bytes.size(), ec) == bytes.size()) return true;
  if (!ec) ec = std::make_error_code(std::errc::no_space_on_device);
  return false;
}

// Copies [from, to) of the archive to `out`, through `piece`: one buffer
// for the whole copy, its pages touched once.
bool copy_range(store::FileBytes& bytes, std::uint64_t from, std::uint64_t to,
                store::Replacement& out, std::vector<char>& piece, std::error_code& ec) {
  for (std::uint64_t at = from; at < to;) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, to - at));
    if (piece.size() < length) piece.resize(length);
    const std::size_t got = bytes.read(at, piece.data(), length, ec);
    if (ec) return false;
    if (got != length) {
      ec = std::make_error_code(std::errc::io_error);  // the archive shrank meanwhile
      return false;
    }
    if (!write_all(out, std::string_view(piece.data(), length), ec)) return false;
    at += length;
  }
  return true;
}

}  // namespace

std::vector<NewContent> contents_with_copies(const std::vector<std::optional<std::string>>& texts,
                                             const std::vector<std::size_t>& copy_members,
                                             const std::vector<NewContent>& others) {
  std::vector<NewContent> contents = others;
  for (std::size_t k = 0; k < texts.size() && k < copy_members.size(); ++k) {
    if (texts[k]) contents.push_back({copy_members[k], *texts[k]});
  }
  return contents;
}

void stage_spliced(store::FileBytes& bytes, const std::string& path, std::vector<Splice> splices,
                   store::ReplacementBatch& batch, std::error_code& ec) {
  std::sort(splices.begin(), splices.end());
  if (std::adjacent_find(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.offset == b.offset;
      }) != splices.end()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  const host::PathParts parts = host::split_path(path);
  store::Replacement replacement =
      store::Replacement::begin(batch.disk(), parts.directory, parts.name, ec, /*owner_only=*/true);
  if (!replacement.is_open()) {
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    return;
  }
  std::uint64_t at = 0;
  std::vector<char> piece;
  for (const Splice& splice : splices) {
    if (!copy_range(bytes, at, splice.offset, replacement, piece, ec) ||
        !write_all(replacement, splice.bytes, ec)) {
      return;  // the replacement removes its file
    }
    at = splice.offset + splice.length;
  }
  if (!copy_range(bytes, at, bytes.size(), replacement, piece, ec)) return;
  // Windows renames nothing over a file that is still open.
  bytes.close();
  batch.add(std::move(replacement), bytes.status(), ec);
}

}  // namespace quorvine::archive
