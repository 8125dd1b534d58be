# What LV2 validators and hosts expect of the bundle beyond what JUCE 7.0.5 makes: a binary that
# exports only the two descriptor functions (JUCE exports every symbol, BinaryData and C++
# runtime included), and Turtle mended after JUCE's helper has written it (see MendLv2Turtle.cmake).
if(NOT TARGET Brevin_LV2)
    return()
endif()

set(BREVIN_LICENSE_URI "https://spdx.org/licenses/GPL-3.0-only")

set(_brevinLv2Exports "${CMAKE_CURRENT_LIST_DIR}/lv2-exports.map")
target_link_options(Brevin_LV2 PRIVATE "LINKER:--version-script=${_brevinLv2Exports}")
set_property(TARGET Brevin_LV2 APPEND PROPERTY LINK_DEPENDS "${_brevinLv2Exports}")

# Runs after JUCE's own post-build step, which writes the Turtle files.
add_custom_command(TARGET Brevin_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Brevin_LV2>" "-DLICENSE_URI=${BREVIN_LICENSE_URI}"
            -P "${CMAKE_CURRENT_LIST_DIR}/MendLv2Turtle.cmake"
    VERBATIM)
