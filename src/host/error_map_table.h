// The shape every platform's translation of error codes takes: a table of
// codes, each with the run's error number, read by one function.
#ifndef QUORVINE_HOST_ERROR_MAP_TABLE_H_
#define QUORVINE_HOST_ERROR_MAP_TABLE_H_

#include <optional>
#include <span>

#include "host/error_map.h"

namespace quorvine::host::error_table {

// A code and the run's number for it: `number`, or `then` while doing `when`.
struct Row {
  int code;
  int number;
  std::optional<HostOp> when = std::nullopt;
  int then = 0;
};

// The number `rows` give `code` during `op`; `otherwise` when none names it.
int number_in(std::span<const Row> rows, HostOp op, int code, int otherwise);

// The codes of std::generic_category, the same on every platform.
std::span<const Row> generic_rows();

}  // namespace quorvine::host::error_table

#endif  // QUORVINE_HOST_ERROR_MAP_TABLE_H_
