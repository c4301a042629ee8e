// The one translation from host error codes to the run's error numbers.
#ifndef QUORVINE_HOST_ERROR_MAP_H_
#define QUORVINE_HOST_ERROR_MAP_H_

#include <system_error>

namespace quorvine::host {

// What the run was doing when the host refused.
enum class HostOp {
  kOpenInput,   // opening an existing file (input)
  kOpenCreate,  // opening a file that is created when missing (output, append, binary)
  kRead,
  kWrite,  // writing data; running out of room here is "Disk full"
};

// The run's error number for `ec` met during `op`: a generic code, or on
// Windows also a system_category code (GetLastError).
int error_number_for(HostOp op, std::error_code ec);

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_ERROR_MAP_H_
