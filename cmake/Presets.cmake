# brevin-presets: writes the factory bank (plugin/FactoryPresets.cpp) at build time, through the
# plug-in's own code, as LV2 presets into the LV2 bundle and as .vstpreset files under
# presets/vst3/ in the build directory.

add_library(BrevinPresetFiles STATIC "${PROJECT_SOURCE_DIR}/tools/presets/PresetFiles.cpp")
target_include_directories(BrevinPresetFiles PUBLIC "${PROJECT_SOURCE_DIR}/tools/presets")
target_link_libraries(BrevinPresetFiles PUBLIC BrevinLink)
target_compile_options(BrevinPresetFiles PRIVATE ${BREVIN_WARNINGS})

add_executable(BrevinPresetTool "${PROJECT_SOURCE_DIR}/tools/presets/Main.cpp")
set_target_properties(BrevinPresetTool PROPERTIES OUTPUT_NAME brevin-presets)
target_link_libraries(BrevinPresetTool PRIVATE BrevinPresetFiles)
target_compile_definitions(BrevinPresetTool PRIVATE BREVIN_LV2_URI="${BREVIN_LV2_URI}")
target_compile_options(BrevinPresetTool PRIVATE ${BREVIN_WARNINGS})

# After JUCE's helper has written the bundle's Turtle and MendLv2Turtle.cmake has taken its
# unnamed program out of manifest.ttl.
if(TARGET Brevin_LV2)
    add_dependencies(Brevin_LV2 BrevinPresetTool)
    # A changed tool relinks the bundle's library, which is what runs the post-build steps.
    set_property(TARGET Brevin_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:BrevinPresetTool>")
    add_custom_command(TARGET Brevin_LV2 POST_BUILD
        COMMAND BrevinPresetTool --lv2 "$<TARGET_FILE_DIR:Brevin_LV2>"
        VERBATIM)
endif()

set(BREVIN_VST3_PRESETS "${PROJECT_BINARY_DIR}/presets/vst3")
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/presets/vst3.stamp"
    COMMAND BrevinPresetTool --vst3 "${BREVIN_VST3_PRESETS}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${PROJECT_BINARY_DIR}/presets/vst3.stamp"
    DEPENDS BrevinPresetTool
    VERBATIM)
add_custom_target(BrevinPresets ALL DEPENDS "${PROJECT_BINARY_DIR}/presets/vst3.stamp")
