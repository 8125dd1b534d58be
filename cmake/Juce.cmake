# Where JUCE comes from: Debian's juce-modules-source by default, an installed JUCE package found
# through CMAKE_PREFIX_PATH, or a JUCE source tree given as -DBREVIN_JUCE_DIR=<path>. Brevin is
# built and tested with JUCE 7.0.5 and 8.0.x; any other version stops here rather than failing
# somewhere deep in the build.
set(BREVIN_JUCE_DIR "" CACHE PATH "A JUCE source tree to build with instead of an installed JUCE")

if(BREVIN_JUCE_DIR)
    if(NOT EXISTS "${BREVIN_JUCE_DIR}/CMakeLists.txt" OR NOT IS_DIRECTORY "${BREVIN_JUCE_DIR}/modules/juce_core")
        message(FATAL_ERROR "BREVIN_JUCE_DIR=${BREVIN_JUCE_DIR} is not a JUCE source tree")
    endif()
    add_subdirectory("${BREVIN_JUCE_DIR}" "${PROJECT_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

# The version the modules themselves declare, whichever way they were found.
file(STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" _brevinJuceVersionLines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
foreach(_part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    string(REGEX MATCH "JUCE_${_part} +([0-9]+)" _ "${_brevinJuceVersionLines}")
    set(_brevinJuce_${_part} "${CMAKE_MATCH_1}")
endforeach()
set(BREVIN_JUCE_VERSION "${_brevinJuce_MAJOR_VERSION}.${_brevinJuce_MINOR_VERSION}.${_brevinJuce_BUILDNUMBER}")
set(BREVIN_JUCE_MAJOR "${_brevinJuce_MAJOR_VERSION}")

if(NOT (BREVIN_JUCE_VERSION VERSION_EQUAL 7.0.5 OR BREVIN_JUCE_MAJOR EQUAL 8))
    message(FATAL_ERROR "JUCE ${BREVIN_JUCE_VERSION} (${JUCE_MODULES_DIR}) is not supported: "
                        "Brevin builds with JUCE 7.0.5 (Debian's juce-modules-source) or JUCE 8.0.x")
endif()
message(STATUS "Brevin: JUCE ${BREVIN_JUCE_VERSION} from ${JUCE_MODULES_DIR}")
