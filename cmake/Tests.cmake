# GoogleTest programs, one per area, every case registered with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(BrevinTestMain STATIC "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
target_link_libraries(BrevinTestMain PUBLIC BrevinLink GTest::gtest)
target_include_directories(BrevinTestMain PUBLIC "${PROJECT_SOURCE_DIR}/tests/support")

# brevin_add_test(NAME [OWN_MAIN] source...): a test program linking the plug-in's code and JUCE,
# started by the shared main (one JUCE initialiser for the run) unless it brings its own.
function(brevin_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN" "" "")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    if(arg_OWN_MAIN)
        target_link_libraries(${name} PRIVATE BrevinLink GTest::gtest_main)
    else()
        target_link_libraries(${name} PRIVATE BrevinTestMain)
    endif()
    target_compile_options(${name} PRIVATE ${BREVIN_WARNINGS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
    set_property(GLOBAL APPEND PROPERTY BREVIN_TEST_PROGRAMS ${name})
endfunction()

brevin_add_test(EngineTests
    tests/ProcessorTests.cpp
    tests/DuckEngineTests.cpp
    tests/BlockEngineTests.cpp
    tests/TelemetryTests.cpp
    tests/AllocationTests.cpp
    tests/Lv2ControlPortsTests.cpp)

# Each area adds its own file under tests/cmake/ so areas can be built on their own.
file(GLOB BREVIN_TEST_AREAS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/cmake/*.cmake")
foreach(area IN LISTS BREVIN_TEST_AREAS)
    include("${area}")
endforeach()

# The test programs that need no plug-in bundle: what the sanitizer builds make, and the list of
# their files that scripts/test-sanitizers.sh runs, each program whole.
get_property(_brevinTestPrograms GLOBAL PROPERTY BREVIN_TEST_PROGRAMS)
foreach(_program IN LISTS _brevinTestPrograms)
    get_target_property(_dependencies ${_program} MANUALLY_ADDED_DEPENDENCIES)
    if(_dependencies MATCHES "(^|;)Brevin_")
        list(REMOVE_ITEM _brevinTestPrograms ${_program})
    endif()
endforeach()
add_custom_target(BrevinTestPrograms)
add_dependencies(BrevinTestPrograms ${_brevinTestPrograms})
list(TRANSFORM _brevinTestPrograms REPLACE ".+" "$<TARGET_FILE:\\0>")
list(JOIN _brevinTestPrograms "\n" _brevinTestProgramFiles)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/BrevinTestPrograms.txt" CONTENT "${_brevinTestProgramFiles}\n")
