// The archive mode of a build without libzip (the Windows cross build, for
// now): it says so and touches nothing.
#include "run/archive_mode.h"

#include "run/entry.h"

namespace quorvine::run {

int run_archive_mode(const std::vector<ArchiveOperand>&, host::Console& console, host::Clock&,
                     const RunSettings&) {
  console.write_error("quorvine: --archive: this build has no ZIP support (built without libzip)\n");
  return kUsageStatus;
}

}  // namespace quorvine::run
