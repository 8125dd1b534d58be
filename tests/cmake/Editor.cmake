# The editor and its pieces, drawn into images and driven as a user and a host drive them.
# The tests that move the mouse need an X display; scripts/test.sh starts Xvfb when there is none.
brevin_add_test(EditorTests
    tests/EditorTests.cpp
    tests/ControlsPanelTests.cpp)
