#include <gtest/gtest.h>
#include <windows.h>

#include "base/run_error.h"
#include "host/error_map.h"

namespace quorvine::host {
namespace {

TEST(ErrorMapWin32, SystemErrorsToRunErrors) {
  struct Case {
    HostOp op;
    DWORD system_error;
    int want;
  } cases[] = {
      {HostOp::kOpenInput, ERROR_FILE_NOT_FOUND, kFileNotFound},
      {HostOp::kOpenInput, ERROR_PATH_NOT_FOUND, kPathNotFound},
      {HostOp::kOpenCreate, ERROR_PATH_NOT_FOUND, kPathNotFound},
      {HostOp::kOpenCreate, ERROR_DIRECTORY, kPathNotFound},
      {HostOp::kOpenCreate, ERROR_ACCESS_DENIED, kPathFileAccessError},
      {HostOp::kOpenInput, ERROR_SHARING_VIOLATION, kPermissionDenied},
      {HostOp::kRead, ERROR_LOCK_VIOLATION, kPermissionDenied},
      {HostOp::kWrite, ERROR_WRITE_PROTECT, kPermissionDenied},
      {HostOp::kWrite, ERROR_DISK_FULL, kDiskFull},
      {HostOp::kWrite, ERROR_HANDLE_DISK_FULL, kDiskFull},
      {HostOp::kOpenCreate, ERROR_DISK_FULL, kTooManyFiles},
      {HostOp::kOpenInput, ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles},
      {HostOp::kOpenCreate, ERROR_INVALID_NAME, kBadFileName},
      {HostOp::kOpenCreate, ERROR_FILENAME_EXCED_RANGE, kBadFileName},
      {HostOp::kOpenInput, ERROR_INVALID_DRIVE, kDeviceUnavailable},
      {HostOp::kRead, ERROR_NOT_READY, kDiskNotReady},
      {HostOp::kRead, ERROR_CRC, kDiskMediaError},
      {HostOp::kRead, ERROR_SECTOR_NOT_FOUND, kDiskMediaError},
      {HostOp::kWrite, ERROR_WRITE_FAULT, kDeviceFault},
      {HostOp::kRead, ERROR_READ_FAULT, kDeviceIoError},
      {HostOp::kRead, ERROR_GEN_FAILURE, kDeviceIoError},
      {HostOp::kOpenCreate, ERROR_NOT_ENOUGH_MEMORY, kOutOfMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(
                  c.op, std::error_code(static_cast<int>(c.system_error), std::system_category())),
              c.want)
        << "Windows error " << c.system_error << " op " << static_cast<int>(c.op);
  }
}

// What the host or the run refuses by itself comes as a generic code.
TEST(ErrorMapWin32, GenericErrorsOfTheHostAndTheRun) {
  struct Case {
    HostOp op;
    std::errc error;
    int want;
  } cases[] = {
      {HostOp::kOpenInput, std::errc::is_a_directory, kPathFileAccessError},
      {HostOp::kOpenInput, std::errc::not_a_directory, kPathNotFound},
      {HostOp::kOpenInput, std::errc::invalid_argument, kBadFileName},
      {HostOp::kOpenInput, std::errc::device_or_resource_busy, kPermissionDenied},
      {HostOp::kWrite, std::errc::file_too_large, kDiskFull},
      {HostOp::kOpenInput, std::errc::no_such_file_or_directory, kFileNotFound},
      {HostOp::kOpenCreate, std::errc::no_such_file_or_directory, kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(c.op, std::make_error_code(c.error)), c.want)
        << "errc " << static_cast<int>(c.error) << " op " << static_cast<int>(c.op);
  }
}

}  // namespace
}  // namespace quorvine::host
