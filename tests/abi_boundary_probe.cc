// Prints the boundary types' sizes as the libraries taken from Debian's
// packages were compiled: with the C library's default offsets and times
// (this file is built without the program's 64-bit settings).
#include <cstdio>

#include "abi_boundary.h"

int main() {
  std::fputs(quorvine::test::boundary_sizes().c_str(), stdout);
  return 0;
}
