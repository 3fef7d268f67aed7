# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (the
# POSIX thread model, which C++ threads need). tools/windows passes this file
# to every CMake build of the Windows toolchain and of nubora itself, and
# NUBORA_WINDOWS_PREFIX, the folder that holds the cross-built libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{NUBORA_WINDOWS_PREFIX})
  set(NUBORA_WINDOWS_PREFIX "$ENV{NUBORA_WINDOWS_PREFIX}" CACHE PATH "The cross-built libraries")
endif()
if(NUBORA_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${NUBORA_WINDOWS_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${NUBORA_WINDOWS_PREFIX}")
endif()
# Programs (moc, uic, rcc) are the build machine's; libraries, headers and
# CMake packages only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine (tools/windows sets a prefix of its own).
find_program(NUBORA_WINE wine)
if(NUBORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NUBORA_WINE}")
endif()
