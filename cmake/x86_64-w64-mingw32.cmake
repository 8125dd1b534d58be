# Cross-building for 64-bit Windows the way Debian cross-builds for it: Debian's MinGW-w64
# compiler (its POSIX-threads variant, which the C++ threads JUCE uses need), zlib from Debian's
# libz-mingw-w64-dev and the libraries Debian does not package for MinGW built statically from
# Debian's source packages into a prefix of their own (scripts/build-mingw-deps.sh, run by
# scripts/setup-cross.sh windows). Everything links statically, so the binaries import nothing but
# Windows' own DLLs. Test programs run under Wine. JUCE 8 refuses MinGW: this is JUCE 7.0.5 only.
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_brevinMingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_brevinMingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_brevinMingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_brevinMingw}-windres)
# Wine in a prefix of the project's own (scripts/wine-run.sh).
get_filename_component(_brevinScripts "${CMAKE_CURRENT_LIST_DIR}/../scripts" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_brevinScripts}/wine-run.sh")

if(DEFINED ENV{BREVIN_MINGW_DEPS})
    set(BREVIN_MINGW_DEPS "$ENV{BREVIN_MINGW_DEPS}" CACHE PATH "The static MinGW libraries (scripts/build-mingw-deps.sh)")
else()
    set(BREVIN_MINGW_DEPS "$ENV{HOME}/.cache/brevin/mingw-w64-x86_64" CACHE PATH
        "The static MinGW libraries (scripts/build-mingw-deps.sh)")
endif()
if(NOT EXISTS "${BREVIN_MINGW_DEPS}/lib/pkgconfig/flac.pc")
    message(FATAL_ERROR "No MinGW libraries in ${BREVIN_MINGW_DEPS}: run scripts/setup-cross.sh windows")
endif()

# Libraries, headers and packages come from the target's folders only; programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH "${BREVIN_MINGW_DEPS}" "/usr/${_brevinMingw}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} "${BREVIN_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# The C and C++ runtimes and winpthreads go into each binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
