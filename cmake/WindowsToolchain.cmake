# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and std::mutex need).
#
#   cmake --preset windows        (or windows-tests; see CMakePresets.json)
#
# libpng, libjpeg and GoogleTest are built for the target by
# scripts/build-windows.sh into build-windows/deps (ZRV_WINDOWS_DEPS overrides
# that place); zlib comes from libz-mingw-w64-dev.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (ZRV_MINGW_TRIPLET x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${ZRV_MINGW_TRIPLET}-gcc-posix)
set (CMAKE_CXX_COMPILER ${ZRV_MINGW_TRIPLET}-g++-posix)
set (CMAKE_RC_COMPILER ${ZRV_MINGW_TRIPLET}-windres)

if (NOT ZRV_WINDOWS_DEPS)
    if (DEFINED ENV{ZRV_WINDOWS_DEPS})
        set (ZRV_WINDOWS_DEPS $ENV{ZRV_WINDOWS_DEPS})
    else()
        get_filename_component (ZRV_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps ABSOLUTE)
    endif()
endif()
# try_compile projects read this file again: hand the location on to them.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZRV_WINDOWS_DEPS)

set (CMAKE_FIND_ROOT_PATH /usr/${ZRV_MINGW_TRIPLET} ${ZRV_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program must run from a bare folder on any Windows PC: link the C and
# C++ runtimes, winpthreads and every library statically. zlib's import
# library would pull in zlib1.dll, so name the archive itself.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (ZLIB_LIBRARY /usr/${ZRV_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib for the target, static")
set (ZLIB_INCLUDE_DIR /usr/${ZRV_MINGW_TRIPLET}/include CACHE PATH "zlib headers for the target")

# Test programs are Windows programs: they run under Wine, and only inside a
# network namespace (the wrapper refuses anywhere else). Listing the tests is
# left to test time so that the build itself never starts Wine.
get_filename_component (CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run-in-wine.sh ABSOLUTE)
set (CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
