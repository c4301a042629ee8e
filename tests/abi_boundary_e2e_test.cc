#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "abi_boundary.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine {
namespace {

// Every type at the boundary with a library of Debian's packages has the size
// the program sees that the library was built with; each is printed, and
// each that differs fails.
TEST(AbiBoundary, TheLibrariesOfDebiansPackagesSeeTheProgramsTypesAlike) {
  test::ScratchDir dir;
  const test::BinaryRun probe = test::run_binary(QUORVINE_ABI_PROBE, dir.path());
  ASSERT_EQ(probe.status, 0) << probe.errors;
  std::istringstream as_built(probe.output);
  std::istringstream as_program(test::boundary_sizes());
  int types = 0;
  for (std::string library, program; std::getline(as_program, program); ++types) {
    ASSERT_TRUE(std::getline(as_built, library)) << "the probe stops before " << program;
    std::cout << "as the library was built: " << library << "; as the program sees it: " << program
              << "\n";
    EXPECT_EQ(library, program);
  }
  EXPECT_GT(types, 0);
  std::string more;
  EXPECT_FALSE(std::getline(as_built, more)) << "the probe prints more: " << more;
}

}  // namespace
}  // namespace quorvine
