# Cross build for 64-bit ARM Linux (a Raspberry Pi with a 64-bit system) with
# Debian's g++-aarch64-linux-gnu, against the arm64 libraries that multiarch
# installs under /usr/lib/aarch64-linux-gnu (libzip-dev:arm64,
# libgtest-dev:arm64, libstdc++6:arm64). Programs of the build (the tests) run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_STRIP aarch64-linux-gnu-strip CACHE FILEPATH "strip for aarch64")

# The programs run against the arm64 runtime that multiarch installs
# (libc6:arm64, libstdc++6:arm64), as on an arm64 Debian machine. Not against
# the cross toolchain's own libc in /usr/aarch64-linux-gnu: under qemu-user a
# child forked by a program linked to that one spins and never returns.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config looks only at the arm64 .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
