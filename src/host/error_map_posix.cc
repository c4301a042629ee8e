// POSIX reports errno values, in std::generic_category: the generic table,
// and the codes std::errc does not name.
#include <cerrno>

#include "base/run_error.h"
#include "host/error_map.h"
#include "host/error_map_table.h"

namespace quorvine::host {
namespace {

constexpr error_table::Row kPosixOnly[] = {
    {EDQUOT, kTooManyFiles, HostOp::kWrite, kDiskFull},
};

}  // namespace

int error_number_for(HostOp op, std::error_code ec) {
  constexpr int kUnnamed = -1;
  const int generic = error_table::number_in(error_table::generic_rows(), op, ec.value(), kUnnamed);
  if (generic != kUnnamed) return generic;
  return error_table::number_in(kPosixOnly, op, ec.value(), kDeviceIoError);
}

}  // namespace quorvine::host
