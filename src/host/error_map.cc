// The generic codes' table and the one reading of every table.
#include <system_error>

#include "base/run_error.h"
#include "host/error_map_table.h"

namespace quorvine::host::error_table {
namespace {

constexpr int code(std::errc e) { return static_cast<int>(e); }

constexpr Row kGeneric[] = {
    {code(std::errc::not_a_directory), kPathNotFound},
    {code(std::errc::too_many_symbolic_link_levels), kPathNotFound},
    {code(std::errc::no_such_file_or_directory), kPathNotFound, HostOp::kOpenInput, kFileNotFound},
    {code(std::errc::too_many_files_open), kTooManyFiles},
    {code(std::errc::too_many_files_open_in_system), kTooManyFiles},
    {code(std::errc::no_space_on_device), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(std::errc::file_too_large), kTooManyFiles, HostOp::kWrite, kDiskFull},
    {code(std::errc::permission_denied), kPathFileAccessError},
    {code(std::errc::operation_not_permitted), kPathFileAccessError},
    {code(std::errc::is_a_directory), kPathFileAccessError},
    {code(std::errc::read_only_file_system), kPermissionDenied},
    {code(std::errc::text_file_busy), kPermissionDenied},
    {code(std::errc::device_or_resource_busy), kPermissionDenied},
    {code(std::errc::resource_unavailable_try_again), kPermissionDenied},
    {code(std::errc::no_lock_available), kPermissionDenied},
    {code(std::errc::filename_too_long), kBadFileName},
    {code(std::errc::invalid_argument), kBadFileName},
    {code(std::errc::no_such_device), kDeviceUnavailable},
    {code(std::errc::no_such_device_or_address), kDeviceUnavailable},
    {code(std::errc::not_enough_memory), kOutOfMemory},
    {code(std::errc::io_error), kDeviceIoError},
};

}  // namespace

int number_in(std::span<const Row> rows, HostOp op, int code, int otherwise) {
  for (const Row& row : rows) {
    if (row.code != code) continue;
    return row.when == op ? row.then : row.number;
  }
  return otherwise;
}

std::span<const Row> generic_rows() { return kGeneric; }

}  // namespace quorvine::host::error_table
