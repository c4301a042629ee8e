// The Windows host reports the system's own codes (GetLastError, in
// std::system_category) for what the system refused, and a generic code for
// what the host or the run refused by itself (a directory where a file must
// be, a name the run will not take). Both come here.
#include <windows.h>

#include <span>

#include "base/run_error.h"
#include "host/error_map.h"
#include "host/error_map_table.h"

namespace quorvine::host {
namespace {

constexpr int code(DWORD e) { return static_cast<int>(e); }

constexpr error_table::Row kSystem[] = {
    {code(ERROR_FILE_NOT_FOUND), kFileNotFound, HostOp::kOpenCreate, kPathNotFound},
    {code(ERROR_PATH_NOT_FOUND), kPathNotFound},
    {code(ERROR_DIRECTORY), kPathNotFound},  // a component of the path is a file
    {code(ERROR_BAD_NETPATH), kPathNotFound},
    {code(ERROR_BAD_NET_NAME), kPathNotFound},
    {code(ERROR_TOO_MANY_OPEN_FILES), kTooManyFiles},
    {code(ERROR_CANNOT_MAKE), kTooManyFiles},  // no room for another directory entry
    {code(ERROR_ACCESS_DENIED), kPathFileAccessError},
    {code(ERROR_INVALID_ACCESS), kPathFileAccessError},
    {code(ERROR_SHARING_VIOLATION), kPermissionDenied},
    {code(ERROR_LOCK_VIOLATION), kPermissionDenied},
    {code(ERROR_WRITE_PROTECT), kPermissionDenied},
    {code(ERROR_DRIVE_LOCKED), kPermissionDenied},
    {code(ERROR_DISK_FULL), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(ERROR_HANDLE_DISK_FULL), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(ERROR_NOT_ENOUGH_QUOTA), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(ERROR_FILE_TOO_LARGE), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(ERROR_INVALID_NAME), kBadFileName},
    {code(ERROR_BAD_PATHNAME), kBadFileName},
    {code(ERROR_FILENAME_EXCED_RANGE), kBadFileName},
    {code(ERROR_INVALID_DRIVE), kDeviceUnavailable},
    {code(ERROR_BAD_UNIT), kDeviceUnavailable},
    {code(ERROR_DEV_NOT_EXIST), kDeviceUnavailable},
    {code(ERROR_NOT_READY), kDiskNotReady},
    {code(ERROR_CRC), kDiskMediaError},
    {code(ERROR_SECTOR_NOT_FOUND), kDiskMediaError},
    {code(ERROR_SEEK), kDiskMediaError},
    {code(ERROR_NOT_DOS_DISK), kDiskMediaError},
    {code(ERROR_WRITE_FAULT), kDeviceFault},
    {code(ERROR_NOT_ENOUGH_MEMORY), kOutOfMemory},
    {code(ERROR_OUTOFMEMORY), kOutOfMemory},
};

}  // namespace

int error_number_for(HostOp op, std::error_code ec) {
  const std::span<const error_table::Row> rows = ec.category() == std::generic_category()
                                                     ? error_table::generic_rows()
                                                     : std::span<const error_table::Row>(kSystem);
  return error_table::number_in(rows, op, ec.value(), kDeviceIoError);
}

}  // namespace quorvine::host
