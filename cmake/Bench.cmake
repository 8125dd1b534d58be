# Google Benchmark programs; run on demand, never part of the test run.
find_package(benchmark REQUIRED)
file(GLOB BREVIN_BENCH_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*.cpp")
add_executable(BrevinBench ${BREVIN_BENCH_SOURCES})
target_link_libraries(BrevinBench PRIVATE BrevinLink benchmark::benchmark)
target_compile_options(BrevinBench PRIVATE ${BREVIN_WARNINGS})

# BrevinHostBench: the built bundles loaded as hosts load them (lilv for the LV2, the VST3 SDK's
# interfaces for the VST3), beside Debian's eg-amp: what a host pays per process call. It loads
# only the bundles, so it links no code of ours.
if(TARGET Brevin_LV2 AND TARGET Brevin_VST3)
    pkg_check_modules(BREVIN_LILV REQUIRED IMPORTED_TARGET lilv-0)
    add_executable(BrevinHostBench "${PROJECT_SOURCE_DIR}/bench/hosts/PluginHostBench.cpp")
    add_dependencies(BrevinHostBench Brevin_LV2 Brevin_VST3)
    target_include_directories(BrevinHostBench SYSTEM PRIVATE "${BREVIN_VST3_SDK_DIR}")
    target_link_libraries(BrevinHostBench PRIVATE PkgConfig::BREVIN_LILV benchmark::benchmark_main ${CMAKE_DL_LIBS})
    target_compile_options(BrevinHostBench PRIVATE ${BREVIN_WARNINGS})
    target_compile_definitions(BrevinHostBench PRIVATE
        BREVIN_LV2_BUNDLE="$<TARGET_FILE_DIR:Brevin_LV2>"
        BREVIN_VST3_BINARY="$<TARGET_FILE:Brevin_VST3>")
endif()
