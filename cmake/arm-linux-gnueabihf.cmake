# Cross build for 32-bit ARM Linux (the 32-bit Raspberry Pi OS, armhf) with
# Debian's crossbuild-essential-armhf, against the armhf libraries that
# multiarch installs under /usr/lib/arm-linux-gnueabihf (liblhasa-dev:armhf,
# libgtest-dev:armhf, libstdc++6:armhf). Programs of the build (the tests)
# run under qemu. The 64-bit file offsets and times that a 32-bit build needs
# come with the compiler flags (scripts/lib/abi-flags.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_STRIP arm-linux-gnueabihf-strip CACHE FILEPATH "strip for armhf")

# Against the armhf runtime of multiarch (libc6:armhf, libstdc++6:armhf), as
# on an armhf Debian machine, not the cross toolchain's own libc: under
# qemu-user a child forked by a program linked to that one never returns.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
