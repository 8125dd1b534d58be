# The factory bank and the preset files the build writes from it.
brevin_add_test(PresetTests tests/PresetTests.cpp)
target_link_libraries(PresetTests PRIVATE BrevinPresetFiles)
target_include_directories(PresetTests PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz")
