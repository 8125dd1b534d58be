# brevin-render: the renderer's functions in-process, and the program itself as a child process.
brevin_add_test(RenderTests tests/RenderTests.cpp)
target_link_libraries(RenderTests PRIVATE BrevinRenderCore)
target_compile_definitions(RenderTests PRIVATE BREVIN_RENDER_PROGRAM="$<TARGET_FILE:BrevinRender>")
add_dependencies(RenderTests BrevinRender)
