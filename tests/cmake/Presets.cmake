# The factory bank and the preset files the build writes from it.
brevin_add_test(PresetTests tests/PresetTests.cpp)
target_link_libraries(PresetTests PRIVATE BrevinPresetFiles)
target_include_directories(PresetTests PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz")
target_compile_definitions(PresetTests PRIVATE BREVIN_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")

# The presets in the built bundles, loaded as hosts load them: the .vstpreset files wherever the
# VST3 is built, the LV2 presets where the LV2 is.
if(NOT BREVIN_SANITIZE AND TARGET Brevin_VST3)
    set(_brevinVst3Sdk "${BREVIN_VST3_SDK_DIR}")
    brevin_add_test(PresetFormatTests tests/PresetFormatTests.cpp tests/support/Vst3Interfaces.cpp
        "${_brevinVst3Sdk}/public.sdk/source/common/memorystream.cpp")
    add_dependencies(PresetFormatTests Brevin_VST3 BrevinPresets)
    target_include_directories(PresetFormatTests SYSTEM PRIVATE "${_brevinVst3Sdk}")
    target_link_libraries(PresetFormatTests PRIVATE BrevinPresetFiles ${CMAKE_DL_LIBS})
    target_compile_definitions(PresetFormatTests PRIVATE
        BREVIN_VST3_BINARY="$<TARGET_FILE:Brevin_VST3>"
        BREVIN_VST3_PRESETS="${BREVIN_VST3_PRESETS}")
    if(TARGET Brevin_LV2)
        pkg_check_modules(BREVIN_LILV REQUIRED IMPORTED_TARGET lilv-0)
        add_dependencies(PresetFormatTests Brevin_LV2)
        # Before JUCE's bundled copy of the lilv headers, to match the library linked.
        target_include_directories(PresetFormatTests BEFORE PRIVATE ${BREVIN_LILV_INCLUDE_DIRS})
        target_link_libraries(PresetFormatTests PRIVATE PkgConfig::BREVIN_LILV)
        target_compile_definitions(PresetFormatTests PRIVATE
            BREVIN_TEST_LV2=1
            BREVIN_LV2_BUNDLE="$<TARGET_FILE_DIR:Brevin_LV2>"
            BREVIN_LV2_URI="${BREVIN_LV2_URI}")
    endif()
    set_source_files_properties("${_brevinVst3Sdk}/public.sdk/source/common/memorystream.cpp"
        PROPERTIES COMPILE_OPTIONS -w)
endif()
