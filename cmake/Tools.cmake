# Command-line programs built on the plug-in's own code.

# brevin-render: the renderer's code is a library so that the tests and the benchmark drive the
# same functions the program runs.
file(GLOB BREVIN_RENDER_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/render/*.cpp")
list(FILTER BREVIN_RENDER_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(BrevinRenderCore STATIC ${BREVIN_RENDER_SOURCES})
target_include_directories(BrevinRenderCore PUBLIC "${PROJECT_SOURCE_DIR}/tools/render")
target_link_libraries(BrevinRenderCore PUBLIC BrevinLink)
target_compile_options(BrevinRenderCore PRIVATE ${BREVIN_WARNINGS})

add_executable(BrevinRender "${PROJECT_SOURCE_DIR}/tools/render/Main.cpp")
set_target_properties(BrevinRender PROPERTIES OUTPUT_NAME brevin-render)
target_link_libraries(BrevinRender PRIVATE BrevinRenderCore)
target_compile_options(BrevinRender PRIVATE ${BREVIN_WARNINGS})

if(TARGET BrevinBench)
    target_link_libraries(BrevinBench PRIVATE BrevinRenderCore)
endif()
