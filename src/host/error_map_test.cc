#include "host/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/run_error.h"

namespace quorvine::host {
namespace {

TEST(ErrorMap, HostErrorsToRunErrors) {
  struct Case {
    HostOp op;
    int host_error;
    int want;
  } cases[] = {
      {HostOp::kOpenInput, ENOENT, kFileNotFound},
      {HostOp::kOpenCreate, ENOENT, kPathNotFound},
      {HostOp::kOpenInput, ENOTDIR, kPathNotFound},
      {HostOp::kOpenInput, EMFILE, kTooManyFiles},
      {HostOp::kOpenCreate, ENFILE, kTooManyFiles},
      {HostOp::kOpenCreate, ENOSPC, kTooManyFiles},
      {HostOp::kOpenCreate, EDQUOT, kTooManyFiles},
      {HostOp::kOpenCreate, EACCES, kPathFileAccessError},
      {HostOp::kOpenInput, EPERM, kPathFileAccessError},
      {HostOp::kOpenCreate, EISDIR, kPathFileAccessError},
      {HostOp::kOpenCreate, EROFS, kPermissionDenied},
      {HostOp::kOpenCreate, ETXTBSY, kPermissionDenied},
      {HostOp::kWrite, EAGAIN, kPermissionDenied},
      {HostOp::kOpenInput, ENAMETOOLONG, kBadFileName},
      {HostOp::kWrite, ENOSPC, kDiskFull},
      {HostOp::kWrite, EFBIG, kDiskFull},
      {HostOp::kWrite, EDQUOT, kDiskFull},
      {HostOp::kRead, EIO, kDeviceIoError},
      {HostOp::kWrite, EIO, kDeviceIoError},
      {HostOp::kOpenCreate, ENXIO, kDeviceUnavailable},
      {HostOp::kRead, EBADMSG, kDeviceIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(c.op, std::error_code(c.host_error, std::generic_category())),
              c.want)
        << "errno " << c.host_error << " op " << static_cast<int>(c.op);
  }
}

}  // namespace
}  // namespace quorvine::host
