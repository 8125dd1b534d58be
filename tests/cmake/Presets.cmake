# The factory bank and the preset files the build writes from it.
brevin_add_test(PresetTests tests/PresetTests.cpp)
target_link_libraries(PresetTests PRIVATE BrevinPresetFiles)
target_include_directories(PresetTests PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz")
target_compile_definitions(PresetTests PRIVATE BREVIN_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")

# The presets in the built bundles, loaded as hosts load them.
if(NOT BREVIN_SANITIZE AND TARGET Brevin_LV2 AND TARGET Brevin_VST3)
    pkg_check_modules(BREVIN_LILV REQUIRED IMPORTED_TARGET lilv-0)
    set(_brevinVst3Sdk "${BREVIN_VST3_SDK_DIR}")
    brevin_add_test(PresetFormatTests tests/PresetFormatTests.cpp tests/support/Vst3Interfaces.cpp
        "${_brevinVst3Sdk}/public.sdk/source/common/memorystream.cpp")
    add_dependencies(PresetFormatTests Brevin_LV2 Brevin_VST3 BrevinPresets)
    # Before JUCE's bundled copy of the lilv headers, to match the library linked.
    target_include_directories(PresetFormatTests BEFORE PRIVATE ${BREVIN_LILV_INCLUDE_DIRS})
    target_include_directories(PresetFormatTests SYSTEM PRIVATE "${_brevinVst3Sdk}")
    target_link_libraries(PresetFormatTests PRIVATE BrevinPresetFiles PkgConfig::BREVIN_LILV ${CMAKE_DL_LIBS})
    target_compile_definitions(PresetFormatTests PRIVATE
        BREVIN_LV2_BUNDLE="$<TARGET_FILE_DIR:Brevin_LV2>"
        BREVIN_LV2_URI="${BREVIN_LV2_URI}"
        BREVIN_VST3_BINARY="$<TARGET_FILE:Brevin_VST3>"
        BREVIN_VST3_PRESETS="${BREVIN_VST3_PRESETS}")
    set_source_files_properties("${_brevinVst3Sdk}/public.sdk/source/common/memorystream.cpp"
        PROPERTIES COMPILE_OPTIONS -w)
endif()
