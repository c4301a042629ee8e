# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model),
# linked statically so quorvine.exe imports only system DLLs. Programs built
# here run under wine: ctest starts them through CMAKE_CROSSCOMPILING_EMULATOR.
#
#   QUORVINE_MINGW_DEPS  prefix of the libraries built for mingw
#                        (scripts/build-mingw-deps): GoogleTest, bzip2, libzip
#   QUORVINE_WINEPREFIX  the wine prefix the tests run in
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVINE_MINGW_TRIPLE}-windres)

# try_compile projects read this file again; hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVINE_MINGW_DEPS QUORVINE_WINEPREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVINE_MINGW_TRIPLE})
if(QUORVINE_MINGW_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUORVINE_MINGW_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only (a .dll.a would make the program need a DLL beside
# it): CMakeLists.txt says so after project(), since the platform files that
# project() loads set the suffixes again.

# Without these the program needs libstdc++-6.dll, libgcc_s_seh-1.dll and
# libwinpthread-1.dll, and under wine exits with status 53 and no message.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT QUORVINE_WINEPREFIX)
  set(QUORVINE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
endif()
find_program(QUORVINE_WINE wine)
if(QUORVINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEDEBUG=-all WINEPREFIX=${QUORVINE_WINEPREFIX} ${QUORVINE_WINE})
endif()

# Absolute paths of the build machine compiled into the tests (the program,
# the sources) as a program under wine reaches them: on its Z: drive.
set(QUORVINE_TEST_PATH_PREFIX "Z:")
