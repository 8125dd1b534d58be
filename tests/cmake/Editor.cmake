# The editor and its pieces, drawn into images and driven as a user and a host drive them.
# The tests that move the mouse need an X display; scripts/test.sh starts Xvfb when there is none.
brevin_add_test(EditorTests
    tests/EditorTests.cpp
    tests/ControlsPanelTests.cpp
    tests/EditorPiecesTests.cpp)
# The embedded help file is compared with its source.
target_compile_definitions(EditorTests PRIVATE BREVIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
