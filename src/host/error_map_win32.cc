// The Windows host reports the system's own codes (GetLastError, in
// std::system_category) for what the system refused, and a generic code for
// what the host or the run refused by itself (a directory where a file must
// be, a name the run will not take). Both come here.
#include <windows.h>

#include "base/run_error.h"
#include "host/error_map.h"

namespace quorvine::host {
namespace {

int number_for_system_error(HostOp op, DWORD e) {
  const bool writing = op == HostOp::kWrite;
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return op == HostOp::kOpenCreate ? kPathNotFound : kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a component of the path is a file
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE:  // no room for another directory entry
      return kTooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
      return kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DRIVE_LOCKED:
      return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_FILE_TOO_LARGE:
      return writing ? kDiskFull : kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kBadFileName;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return kDeviceUnavailable;
    case ERROR_NOT_READY:
      return kDiskNotReady;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
      return kDiskMediaError;
    case ERROR_WRITE_FAULT:
      return kDeviceFault;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      return kDeviceIoError;
  }
}

int number_for_generic_error(HostOp op, std::errc e) {
  switch (e) {
    case std::errc::no_such_file_or_directory:
      return op == HostOp::kOpenInput ? kFileNotFound : kPathNotFound;
    case std::errc::not_a_directory:
    case std::errc::too_many_symbolic_link_levels:
      return kPathNotFound;
    case std::errc::is_a_directory:
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return kPathFileAccessError;
    case std::errc::device_or_resource_busy:
    case std::errc::resource_unavailable_try_again:
    case std::errc::no_lock_available:
    case std::errc::read_only_file_system:
      return kPermissionDenied;
    case std::errc::no_space_on_device:
    case std::errc::file_too_large:
      return op == HostOp::kWrite ? kDiskFull : kTooManyFiles;
    case std::errc::too_many_files_open:
      return kTooManyFiles;
    case std::errc::filename_too_long:
    case std::errc::invalid_argument:
      return kBadFileName;
    case std::errc::no_such_device:
      return kDeviceUnavailable;
    case std::errc::not_enough_memory:
      return kOutOfMemory;
    default:
      return kDeviceIoError;
  }
}

}  // namespace

int error_number_for(HostOp op, std::error_code ec) {
  if (ec.category() == std::generic_category()) {
    return number_for_generic_error(op, static_cast<std::errc>(ec.value()));
  }
  return number_for_system_error(op, static_cast<DWORD>(ec.value()));
}

}  // namespace quorvine::host
