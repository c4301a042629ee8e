#include "support/faulty_disk.h"

#include <algorithm>

namespace quorvine::test {

int FaultyDisk::count(host::DiskOp op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

bool FaultyDisk::fails(host::DiskOp op, const std::string& path, std::error_code& ec) {
  calls_.push_back(Call{op, path});
  if (fail_count_ == 0 || op != fail_op_ || !path.ends_with(on_path_)) return false;
  if (++counted_ != fail_count_) return false;
  failed_ = true;
  ec = error_;
  return true;
}

host::File FaultyDisk::create(const std::string& path, std::error_code& ec, bool owner_only,
                              const host::FileStatus* directory) {
  if (fails(host::DiskOp::kCreate, path, ec)) return host::File();
  return system_.create(path, ec, owner_only, directory);
}

std::size_t FaultyDisk::write(host::File& file, const char* data, std::size_t size,
                              std::error_code& ec) {
  if (fails(host::DiskOp::kWrite, "", ec)) return 0;
  return system_.write(file, data, size, ec);
}

void FaultyDisk::rename(host::File& file, const std::string& from, const std::string& to,
                        std::error_code& ec) {
  if (fails(host::DiskOp::kRename, to, ec)) return;
  system_.rename(file, from, to, ec);
}

void FaultyDisk::sync_file(host::File& file, std::error_code& ec) {
  if (fails(host::DiskOp::kSyncFiles, "", ec)) return;
  system_.sync_file(file, ec);
}

std::vector<std::error_code> FaultyDisk::sync_files(const std::vector<host::File*>& files) {
  std::error_code ec;
  if (fails(host::DiskOp::kSyncFiles, "", ec))
    return std::vector<std::error_code>(files.size(), ec);
  return system_.sync_files(files);
}

void FaultyDisk::sync_directory(host::File& renamed, const std::string& directory,
                                const host::File* held, std::error_code& ec) {
  if (fails(host::DiskOp::kSyncDirectory, directory, ec)) return;
  system_.sync_directory(renamed, directory, held, ec);
}

void FaultyDisk::remove(host::File& file, const std::string& path, std::error_code& ec) {
  if (fails(host::DiskOp::kRemove, path, ec)) {
    file.close();  // as a refused delete_and_close leaves it
    return;
  }
  system_.remove(file, path, ec);
}

std::vector<std::string> FaultyDisk::list(const std::string& directory,
                                          const std::function<bool(std::string_view)>& matches,
                                          std::error_code& ec) {
  if (fails(host::DiskOp::kList, directory, ec)) return {};
  return system_.list(directory, matches, ec);
}

void FaultyDisk::lock(host::File& file, bool wait, std::error_code& ec) {
  if (fails(host::DiskOp::kLock, "", ec)) return;
  system_.lock(file, wait, ec);
}

}  // namespace quorvine::test
