# brevin-render: the renderer's functions in-process, and the program itself as a child process
# (in a cross build through the emulator). BREVIN_NATIVE_RENDER, the build machine's own
# brevin-render, lets a cross build compare its renders with the build machine's.
set(BREVIN_NATIVE_RENDER "" CACHE FILEPATH "A cross build: the build machine's brevin-render to compare renders with")
brevin_add_test(RenderTests tests/RenderTests.cpp)
target_link_libraries(RenderTests PRIVATE BrevinRenderCore)
# A Windows test program already runs in Wine and starts the Windows renderer as it is; from there
# Wine starts the build machine's renderer as the Linux program it is.
if(WIN32)
    set(_brevinRenderLauncher "")
else()
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _brevinRenderLauncher)
endif()
# Another processor (NEON) may round a sample differently in its last places; the same processor
# under another system computes the same floats.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(_brevinNativeTolerance 1.0e-7f)
else()
    set(_brevinNativeTolerance 2.0e-6f)
endif()
target_compile_definitions(RenderTests PRIVATE
    BREVIN_RENDER_PROGRAM="$<TARGET_FILE:BrevinRender>"
    BREVIN_RENDER_LAUNCHER="${_brevinRenderLauncher}"
    BREVIN_NATIVE_RENDER="${BREVIN_NATIVE_RENDER}"
    BREVIN_NATIVE_RENDER_TOLERANCE=${_brevinNativeTolerance})
add_dependencies(RenderTests BrevinRender)
