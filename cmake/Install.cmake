# "cmake --install" puts the bundles where hosts look for them: ~/.vst3, ~/.lv2 and ~/.local/bin
# unless the cache says otherwise.
if(NOT APPLE)
    set(BREVIN_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
    set(BREVIN_LV2_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")
    set(BREVIN_BIN_DIR "$ENV{HOME}/.local/bin" CACHE PATH "Where the Standalone app and tools are installed")
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Brevin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${BREVIN_VST3_DIR}" USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Brevin_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${BREVIN_LV2_DIR}" USE_SOURCE_PERMISSIONS)
    install(PROGRAMS "$<TARGET_FILE:Brevin_Standalone>" DESTINATION "${BREVIN_BIN_DIR}")
    install(PROGRAMS "$<TARGET_FILE:BrevinRender>" DESTINATION "${BREVIN_BIN_DIR}")
endif()

# Factory presets for VST3 hosts, in the VST3 preset folder layout <company>/<plug-in>/; a system
# package points this at /usr/share/vst3/presets/Marrowby Audio/Brevin. The LV2 presets travel
# inside the LV2 bundle.
if(NOT APPLE)
    set(BREVIN_VST3_PRESET_DIR "$ENV{HOME}/.vst3/presets/Marrowby Audio/Brevin" CACHE PATH
        "Where the VST3 factory presets are installed")
    install(DIRECTORY "${BREVIN_VST3_PRESETS}/" DESTINATION "${BREVIN_VST3_PRESET_DIR}"
            FILES_MATCHING PATTERN "*.vstpreset")
endif()
