// The parts of host::File that are the same on every platform: its
// lifetime and its moves. Opening, I/O and closing are the platform's.
#include "host/file_system.h"

namespace quorvine::host {

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

}  // namespace quorvine::host
