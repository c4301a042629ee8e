// The system's disk: each operation the primitive of this platform's
// file_system_*.cc, file_io_*.cc and directory_*.cc.
#include "host/disk.h"

#include "host/directory_platform.h"
#include "host/name_scope_platform.h"

namespace quorvine::host {

File SystemDisk::create(const std::string& path, std::error_code& ec, bool owner_only,
                        const FileStatus* directory) {
  return File::create_temporary(path, ec, owner_only, directory);
}

std::size_t SystemDisk::write(File& file, const char* data, std::size_t size, std::error_code& ec) {
  return file.write(data, size, ec);
}

void SystemDisk::rename(File& file, const std::string& from, const std::string& to,
                        std::error_code& ec) {
  file.rename_while_open(from, to, ec);
}

void SystemDisk::sync_file(File& file, std::error_code& ec) { file.sync(ec); }

std::vector<std::error_code> SystemDisk::sync_files(const std::vector<File*>& files) {
  return platform::sync_files(files);
}

void SystemDisk::sync_directory(File& renamed, const std::string& directory, const File* held,
                                std::error_code& ec) {
  if (held != nullptr) {
    platform::sync_rename_in_held(renamed, *held, ec);
  } else {
    platform::sync_after_rename(renamed, directory, ec);
  }
}

void SystemDisk::remove(File& file, const std::string& path, std::error_code& ec) {
  file.delete_and_close(path, ec);
}

std::vector<std::string> SystemDisk::list(const std::string& directory,
                                          const std::function<bool(std::string_view)>& matches,
                                          std::error_code& ec) {
  return platform::names_in(directory, matches, ec);
}

void SystemDisk::lock(File& file, bool wait, std::error_code& ec) { file.lock_exclusive(wait, ec); }

}  // namespace quorvine::host
