# The editor and its pieces, drawn into images and driven as a user and a host drive them.
# The tests that move the mouse need an X display; scripts/test.sh starts Xvfb when there is none.
brevin_add_test(EditorTests
    tests/EditorTests.cpp
    tests/ControlsPanelTests.cpp
    tests/EditorPiecesTests.cpp
    tests/EditorLifetimeTests.cpp)
# The embedded help file is compared with its source.
target_compile_definitions(EditorTests PRIVATE BREVIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_LIST_DIR}/EditorPointerLock.ctest")

# The editor in the Standalone app, clicked and dragged with the real mouse under X (the build
# machine's own app: not in a cross build).
if(TARGET Brevin_Standalone AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME EditorStandaloneEndToEnd
        COMMAND bash "${PROJECT_SOURCE_DIR}/tests/e2e/standalone-editor.sh" $<TARGET_FILE:Brevin_Standalone>)
    # It moves the X pointer and its window must not be covered: it runs alone.
    set_tests_properties(EditorStandaloneEndToEnd PROPERTIES TIMEOUT 120 LABELS EditorTests RUN_SERIAL TRUE)
endif()
