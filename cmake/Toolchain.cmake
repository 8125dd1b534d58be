# Compiler cache, sanitizers and the warning set for our own sources.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Static archives only in a MinGW cross build (cmake/x86_64-w64-mingw32.cmake): an import library
# (.dll.a) would make the binaries need a DLL beside them. CMake's platform code sets the
# suffixes after the toolchain file, so they are narrowed here.
if(MINGW AND CMAKE_CROSSCOMPILING)
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# BREVIN_SANITIZE: empty, "address" (address + undefined) or "thread". Applies to everything,
# JUCE included, so that instrumented and plain code never mix in one binary.
set(BREVIN_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
if(BREVIN_SANITIZE STREQUAL "address")
    # shift-base: JUCE's FLAC reader left-shifts negative samples, which C++20 defines and every
    # compiler does as two's complement already.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=shift-base -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(BREVIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT BREVIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "BREVIN_SANITIZE must be empty, address or thread")
endif()

# Where the processor has fused multiply-add in its baseline (64-bit Arm), the compiler would fuse
# our scalar arithmetic and JUCE's (parameter snapping, the engine's per-block set-up) and round it
# otherwise than x86-64 does: kept unfused, a state, a preset or a render comes out the same on
# every processor. The engine's vector code fuses where it says so.
if(NOT MSVC AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-ffp-contract=off)
endif()

# JUCE's headers warn under GCC 12, so -Werror applies to our own sources only. Our sources also
# take JUCE's recommended warnings (Plugin.cmake); the two that JUCE 8 adds to 7.0.5's set are
# named here, so a build on either version keeps the code clean for both. The sanitizer builds
# use clang, whose warning set differs, and turn -Werror off.
if(MSVC)
    # Configured for Windows builds, which this project does not test: warnings stay warnings.
    option(BREVIN_WERROR "Treat warnings in our own sources as errors" OFF)
    set(BREVIN_WARNINGS /W4)
    set(_brevinWerror /WX)
else()
    option(BREVIN_WERROR "Treat warnings in our own sources as errors" ON)
    set(BREVIN_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter -Wfloat-equal -Wmissing-field-initializers)
    set(_brevinWerror -Werror)
endif()
if(BREVIN_WERROR)
    list(APPEND BREVIN_WARNINGS ${_brevinWerror})
endif()
