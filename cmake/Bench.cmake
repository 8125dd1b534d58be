# Google Benchmark programs; run on demand, never part of the test run.
find_package(benchmark REQUIRED)
file(GLOB BREVIN_BENCH_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*.cpp")
add_executable(BrevinBench ${BREVIN_BENCH_SOURCES})
target_link_libraries(BrevinBench PRIVATE BrevinLink benchmark::benchmark)
target_compile_options(BrevinBench PRIVATE ${BREVIN_WARNINGS})
