# Where "cmake --install" puts things, by BREVIN_INSTALL_LAYOUT:
# - user (the default): the bundles where hosts look for one user's plug-ins, ~/.vst3 and ~/.lv2,
#   and the Standalone app and brevin-render in ~/.local/bin;
# - system: a distribution's tree under CMAKE_INSTALL_PREFIX (/usr), as the Debian package
#   installs it, with manual pages, a menu entry, icons, AppStream metadata and the docs.
# The folders are cache variables; relative ones are taken under the prefix.
# On Windows it installs one tree under the prefix, which the installer and the .zip are made from
# (scripts/package-windows.sh): VST3/Brevin.vst3, the programs at the top, the factory presets
# under "VST3 Presets/Marrowby Audio/Brevin", the licence and the manual.
if(APPLE)
    return()
endif()

if(WIN32)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Brevin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION VST3)
    install(PROGRAMS "$<TARGET_FILE:Brevin_Standalone>" "$<TARGET_FILE:BrevinRender>" DESTINATION .)
    install(DIRECTORY "${BREVIN_VST3_PRESETS}/" DESTINATION "VST3 Presets/Marrowby Audio/Brevin"
            FILES_MATCHING PATTERN "*.vstpreset")
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
    install(FILES "${PROJECT_SOURCE_DIR}/docs/manual.md" DESTINATION .)
    # The binaries ship without the debug sections that MinGW's static runtime and libraries bring
    # into them (half their size); the plug-in keeps its exports, which live in its export table.
    if(CMAKE_STRIP)
        install(CODE "
            foreach(binary IN ITEMS Brevin.exe brevin-render.exe VST3/Brevin.vst3/Contents/x86_64-win/Brevin.vst3)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                                RESULT_VARIABLE result)
                if(NOT result EQUAL 0)
                    message(FATAL_ERROR \"${CMAKE_STRIP} failed on \${binary}\")
                endif()
            endforeach()")
    endif()
    return()
endif()

set(BREVIN_INSTALL_LAYOUT "user" CACHE STRING "user: per-user plug-in folders; system: under the prefix, as a package")
set_property(CACHE BREVIN_INSTALL_LAYOUT PROPERTY STRINGS user system)

if(BREVIN_INSTALL_LAYOUT STREQUAL "system")
    include(GNUInstallDirs)
    set(BREVIN_VST3_DIR "lib/vst3" CACHE PATH "Where the VST3 bundle is installed")
    set(BREVIN_LV2_DIR "lib/lv2" CACHE PATH "Where the LV2 bundle is installed")
    set(BREVIN_BIN_DIR "${CMAKE_INSTALL_BINDIR}" CACHE PATH "Where the Standalone app and tools are installed")
    set(_brevinStandaloneName brevin)
elseif(BREVIN_INSTALL_LAYOUT STREQUAL "user")
    set(BREVIN_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
    set(BREVIN_LV2_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")
    set(BREVIN_BIN_DIR "$ENV{HOME}/.local/bin" CACHE PATH "Where the Standalone app and tools are installed")
    set(_brevinStandaloneName Brevin)
else()
    message(FATAL_ERROR "BREVIN_INSTALL_LAYOUT must be user or system, not '${BREVIN_INSTALL_LAYOUT}'")
endif()

# A package's shared objects are not executable (Debian policy); a user's copies keep the build's modes.
if(BREVIN_INSTALL_LAYOUT STREQUAL "system")
    set(_brevinBundlePermissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
    set(_brevinBundlePermissions USE_SOURCE_PERMISSIONS)
endif()
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Brevin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "${BREVIN_VST3_DIR}" ${_brevinBundlePermissions})
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Brevin_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "${BREVIN_LV2_DIR}" ${_brevinBundlePermissions})
install(PROGRAMS "$<TARGET_FILE:Brevin_Standalone>" DESTINATION "${BREVIN_BIN_DIR}" RENAME ${_brevinStandaloneName})
install(PROGRAMS "$<TARGET_FILE:BrevinRender>" DESTINATION "${BREVIN_BIN_DIR}")

if(BREVIN_INSTALL_LAYOUT STREQUAL "system")
    include(${CMAKE_CURRENT_LIST_DIR}/SystemFiles.cmake)
endif()

# Factory presets for VST3 hosts, in the VST3 preset folder layout <company>/<plug-in>/. The LV2
# presets travel inside the LV2 bundle.
if(BREVIN_INSTALL_LAYOUT STREQUAL "system")
    set(_brevinVst3PresetDir "share/vst3/presets/Marrowby Audio/Brevin")
else()
    set(_brevinVst3PresetDir "$ENV{HOME}/.vst3/presets/Marrowby Audio/Brevin")
endif()
set(BREVIN_VST3_PRESET_DIR "${_brevinVst3PresetDir}" CACHE PATH "Where the VST3 factory presets are installed")
install(DIRECTORY "${BREVIN_VST3_PRESETS}/" DESTINATION "${BREVIN_VST3_PRESET_DIR}" FILES_MATCHING PATTERN "*.vstpreset")
