# brevin-render: the renderer's functions in-process, and the program itself as a child process
# (in a cross build through the emulator). BREVIN_NATIVE_RENDER, the build machine's own
# brevin-render, lets a cross build compare its renders with the build machine's.
set(BREVIN_NATIVE_RENDER "" CACHE FILEPATH "A cross build: the build machine's brevin-render to compare renders with")
brevin_add_test(RenderTests tests/RenderTests.cpp)
target_link_libraries(RenderTests PRIVATE BrevinRenderCore)
# A Windows test program already runs in Wine and starts the Windows renderer as it is. Wine cannot
# start the build machine's renderer, a Linux program, so the two are compared from outside
# (tests/windows/render-matches-linux.sh, beside the other Windows tests).
if(WIN32)
    set(_brevinRenderLauncher "")
    set(_brevinNativeRender "")
else()
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _brevinRenderLauncher)
    set(_brevinNativeRender "${BREVIN_NATIVE_RENDER}")
endif()
target_compile_definitions(RenderTests PRIVATE
    BREVIN_RENDER_PROGRAM="$<TARGET_FILE:BrevinRender>"
    BREVIN_RENDER_LAUNCHER="${_brevinRenderLauncher}"
    BREVIN_NATIVE_RENDER="${_brevinNativeRender}")
add_dependencies(RenderTests BrevinRender)
