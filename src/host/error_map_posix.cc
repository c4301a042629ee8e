#include <cerrno>

#include "base/run_error.h"
#include "host/error_map.h"

namespace quorvine::host {

int error_number_for(HostOp op, std::error_code ec) {
  const bool writing = op == HostOp::kWrite;
  const int e = ec.value();
  switch (static_cast<std::errc>(e)) {
    case std::errc::not_a_directory:
    case std::errc::too_many_symbolic_link_levels:
      return kPathNotFound;
    case std::errc::no_such_file_or_directory:
      return op == HostOp::kOpenInput ? kFileNotFound : kPathNotFound;
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
      return kTooManyFiles;
    case std::errc::no_space_on_device:
    case std::errc::file_too_large:
      return writing ? kDiskFull : kTooManyFiles;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
    case std::errc::is_a_directory:
      return kPathFileAccessError;
    case std::errc::read_only_file_system:
    case std::errc::text_file_busy:
    case std::errc::device_or_resource_busy:
    case std::errc::resource_unavailable_try_again:
    case std::errc::no_lock_available:
      return kPermissionDenied;
    case std::errc::filename_too_long:
    case std::errc::invalid_argument:
      return kBadFileName;
    case std::errc::no_such_device:
    case std::errc::no_such_device_or_address:
      return kDeviceUnavailable;
    case std::errc::not_enough_memory:
      return kOutOfMemory;
    case std::errc::io_error:
      return kDeviceIoError;
    default:
      break;
  }
  if (e == EDQUOT) return writing ? kDiskFull : kTooManyFiles;
  return kDeviceIoError;
}

}  // namespace quorvine::host
