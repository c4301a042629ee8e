# Sourced by the build scripts: the preprocessor flags every C and C++
# compilation for an architecture gets, the program's and each library built
# from source alike. A 32-bit Linux target (armhf) gets 64-bit file offsets
# and 64-bit times: glibc's off_t and time_t are 32 bits there otherwise, and
# an archive past 2 GiB or a date after 2038 goes wrong on that target only.
# Libraries linked from Debian's own packages are not rebuilt with these
# flags: the test AbiBoundary (tests/abi_boundary_e2e_test.cc) checks that
# the types at their interfaces have the same sizes either way.
# shellcheck shell=bash

# abi_cppflags ARCH: the flags, or nothing for a 64-bit target.
abi_cppflags() {
  local bits
  bits=$(dpkg-architecture -a"$1" -qDEB_HOST_ARCH_BITS 2>/dev/null) || bits=64
  [ "$bits" = 32 ] && echo "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64"
  return 0
}
