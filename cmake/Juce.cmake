# Where JUCE comes from: Debian's juce-modules-source by default, an installed JUCE package found
# through CMAKE_PREFIX_PATH, or a JUCE source tree given as -DBREVIN_JUCE_DIR=<path>. Brevin is
# built and tested with JUCE 7.0.5 and 8.0.x; any other version stops here, before JUCE's own
# CMake code runs, rather than failing somewhere deep in the build.
set(BREVIN_JUCE_DIR "" CACHE PATH "A JUCE source tree to build with instead of an installed JUCE")

# Sets BREVIN_JUCE_VERSION and BREVIN_JUCE_MAJOR from the version the modules declare.
function(brevin_check_juce_version modulesDir)
    set(header "${modulesDir}/juce_core/system/juce_StandardHeader.h")
    if(NOT EXISTS "${header}")
        message(FATAL_ERROR "No JUCE modules in ${modulesDir}")
    endif()
    file(STRINGS "${header}" lines REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
    foreach(part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
        string(REGEX MATCH "JUCE_${part} +([0-9]+)" _ "${lines}")
        set(${part} "${CMAKE_MATCH_1}")
    endforeach()
    set(version "${MAJOR_VERSION}.${MINOR_VERSION}.${BUILDNUMBER}")
    if(NOT (version VERSION_EQUAL 7.0.5 OR MAJOR_VERSION EQUAL 8))
        message(FATAL_ERROR "JUCE ${version} (${modulesDir}) is not supported: "
                            "Brevin builds with JUCE 7.0.5 (Debian's juce-modules-source) or JUCE 8.0.x")
    endif()
    if(MINGW AND MAJOR_VERSION GREATER 7)
        message(FATAL_ERROR "JUCE ${version} does not build with MinGW: "
                            "the Windows cross build uses JUCE 7.0.5 (Debian's juce-modules-source)")
    endif()
    set(BREVIN_JUCE_VERSION "${version}" PARENT_SCOPE)
    set(BREVIN_JUCE_MAJOR "${MAJOR_VERSION}" PARENT_SCOPE)
endfunction()

if(BREVIN_JUCE_DIR)
    if(NOT EXISTS "${BREVIN_JUCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "BREVIN_JUCE_DIR=${BREVIN_JUCE_DIR} is not a JUCE source tree")
    endif()
    brevin_check_juce_version("${BREVIN_JUCE_DIR}/modules")
    add_subdirectory("${BREVIN_JUCE_DIR}" "${PROJECT_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_PREFIX_PATH)
    # Debian's juce-modules-source is the build machine's package and serves any target: the
    # modules are source, and juceaide, which it imports, must run on the build machine.
    execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                    OUTPUT_VARIABLE _brevinBuildMultiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
    find_package(JUCE CONFIG REQUIRED PATHS "/usr/lib/${_brevinBuildMultiarch}/cmake" NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    brevin_check_juce_version("${JUCE_MODULES_DIR}")
else()
    find_package(JUCE CONFIG REQUIRED)
    brevin_check_juce_version("${JUCE_MODULES_DIR}")
endif()
message(STATUS "Brevin: JUCE ${BREVIN_JUCE_VERSION} from ${JUCE_MODULES_DIR}")

# The VST3 SDK that JUCE carries, for programs of ours that talk to the VST3 as a host does.
if(BREVIN_JUCE_MAJOR EQUAL 7)
    set(BREVIN_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
else()
    set(BREVIN_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
endif()
