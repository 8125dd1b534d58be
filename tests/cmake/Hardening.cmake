# Hardening: hostile state and transport input, real-time safety, thread safety and what the
# plug-in formats' validators check in the built bundles.

# BREVIN_FUZZ (clang only): coverage instrumentation on the plug-in's code and JUCE, and the
# libFuzzer targets. Meant for a sanitizer build directory.
option(BREVIN_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(BREVIN_FUZZ_SECONDS 60 CACHE STRING "How long the fuzz test runs under CTest")

set(BREVIN_STATE_CORPUS "${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/state")

brevin_add_test(HardeningTests tests/HardeningTests.cpp)
target_include_directories(HardeningTests PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz")
target_compile_definitions(HardeningTests PRIVATE BREVIN_STATE_CORPUS_DIR="${BREVIN_STATE_CORPUS}")

brevin_add_test(ConcurrencyTests tests/ConcurrencyTests.cpp)

# The sanitizer runtimes interpose the same C library functions as the real-time test, and
# sanitizer builds make no plug-in bundles. The real-time test interposes the C library's
# allocator and locks by symbol, which only an ELF program's dynamic linker allows.
if(NOT BREVIN_SANITIZE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    brevin_add_test(RealTimeTests tests/RealTimeTests.cpp)
    target_link_libraries(RealTimeTests PRIVATE ${CMAKE_DL_LIBS})
    # The VST3 bundle's process call too, hosted as a host hosts it.
    if(TARGET Brevin_VST3)
        target_sources(RealTimeTests PRIVATE tests/support/Vst3Interfaces.cpp)
        target_include_directories(RealTimeTests SYSTEM PRIVATE "${BREVIN_VST3_SDK_DIR}")
        target_compile_definitions(RealTimeTests PRIVATE BREVIN_VST3_BINARY="$<TARGET_FILE:Brevin_VST3>")
        add_dependencies(RealTimeTests Brevin_VST3)
    endif()
endif()

# What the formats' validators check in the built bundles: the VST3 everywhere it is built, the
# LV2 where it is built.
if(NOT BREVIN_SANITIZE AND TARGET Brevin_VST3)
    brevin_add_test(ConformanceTests tests/ConformanceTests.cpp tests/support/Vst3Interfaces.cpp
        "${BREVIN_VST3_SDK_DIR}/public.sdk/source/common/memorystream.cpp")
    add_dependencies(ConformanceTests Brevin_VST3)
    target_link_libraries(ConformanceTests PRIVATE BrevinPresetFiles ${CMAKE_DL_LIBS})
    target_include_directories(ConformanceTests SYSTEM PRIVATE "${BREVIN_VST3_SDK_DIR}")
    target_compile_definitions(ConformanceTests PRIVATE
        BREVIN_VST3_BINARY="$<TARGET_FILE:Brevin_VST3>"
        BREVIN_VERSION="${BREVIN_VERSION}")
    if(TARGET Brevin_LV2)
        pkg_check_modules(BREVIN_LILV REQUIRED IMPORTED_TARGET lilv-0)
        add_dependencies(ConformanceTests Brevin_LV2)
        target_link_libraries(ConformanceTests PRIVATE PkgConfig::BREVIN_LILV)
        target_compile_definitions(ConformanceTests PRIVATE
            BREVIN_TEST_LV2=1 BREVIN_LV2_BUNDLE="$<TARGET_FILE_DIR:Brevin_LV2>")
    endif()
    set_source_files_properties(tests/support/Vst3Interfaces.cpp
        "${BREVIN_VST3_SDK_DIR}/public.sdk/source/common/memorystream.cpp" PROPERTIES COMPILE_OPTIONS -w)
endif()

if(BREVIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "BREVIN_FUZZ needs clang")
    endif()
    target_compile_options(Brevin PRIVATE -fsanitize=fuzzer-no-link)
    target_compile_options(BrevinCore PRIVATE -fsanitize=fuzzer-no-link)

    add_executable(BrevinStateFuzzer tests/fuzz/StateFuzzer.cpp)
    target_link_libraries(BrevinStateFuzzer PRIVATE BrevinLink)
    target_compile_options(BrevinStateFuzzer PRIVATE -fsanitize=fuzzer ${BREVIN_WARNINGS})
    target_link_options(BrevinStateFuzzer PRIVATE -fsanitize=fuzzer)

    # New inputs go to a scratch folder; the committed corpus is only read.
    set(_brevinFuzzScratch "${PROJECT_BINARY_DIR}/fuzz-state-corpus")
    file(MAKE_DIRECTORY "${_brevinFuzzScratch}")
    add_test(NAME StateFuzzer
        COMMAND BrevinStateFuzzer -max_total_time=${BREVIN_FUZZ_SECONDS} -timeout=10 -max_len=16384
                "-dict=${PROJECT_SOURCE_DIR}/tests/fuzz/state.dict" -print_final_stats=1
                "${_brevinFuzzScratch}" "${BREVIN_STATE_CORPUS}")
    set_tests_properties(StateFuzzer PROPERTIES TIMEOUT 900 LABELS BrevinStateFuzzer)
endif()
