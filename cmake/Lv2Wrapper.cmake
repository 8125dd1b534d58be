# The LV2 target is built with a patched copy of JUCE's LV2 client whose play head keeps the
# host's transport between time:Position messages (patches/juce<major>-lv2-playhead.patch).
# JUCE 7.0.5 keeps the client in LV2/juce_LV2_Client.cpp, which its wrapper source includes by a
# relative path; JUCE 8 keeps it in the wrapper source itself. Either way no include path can
# shadow it, so the interface library's wrapper source is swapped for the patched file.
if(NOT TARGET juce_audio_plugin_client_LV2)
    return()
endif()

set(_brevinLv2Wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
if(BREVIN_JUCE_MAJOR EQUAL 7)
    set(_brevinLv2Original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
else()
    set(_brevinLv2Original "${_brevinLv2Wrapper}")
endif()
set(_brevinLv2Patch "${PROJECT_SOURCE_DIR}/patches/juce${BREVIN_JUCE_MAJOR}-lv2-playhead.patch")
set(_brevinLv2Dir "${PROJECT_BINARY_DIR}/juce_lv2_client")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_brevinLv2Original}" "${_brevinLv2Patch}")

find_program(BREVIN_PATCH_PROGRAM patch REQUIRED)
file(MAKE_DIRECTORY "${_brevinLv2Dir}")

# JUCE's files have CRLF line endings; the patches are made against LF copies.
file(READ "${_brevinLv2Original}" _brevinLv2Text)
string(REPLACE "\r\n" "\n" _brevinLv2Text "${_brevinLv2Text}")
file(WRITE "${_brevinLv2Dir}/juce_LV2_Client.orig.cpp" "${_brevinLv2Text}")
execute_process(
    COMMAND "${BREVIN_PATCH_PROGRAM}" --silent --output "${_brevinLv2Dir}/juce_LV2_Client.patched.cpp"
            "${_brevinLv2Dir}/juce_LV2_Client.orig.cpp" "${_brevinLv2Patch}"
    RESULT_VARIABLE _brevinLv2Result)
if(NOT _brevinLv2Result EQUAL 0)
    message(FATAL_ERROR "${_brevinLv2Patch} does not apply to ${_brevinLv2Original} (JUCE ${BREVIN_JUCE_VERSION})")
endif()
# Replaced only when it changes, so a reconfigure does not rebuild the wrapper.
file(COPY_FILE "${_brevinLv2Dir}/juce_LV2_Client.patched.cpp" "${_brevinLv2Dir}/juce_LV2_Client.cpp" ONLY_IF_DIFFERENT)

get_target_property(_brevinLv2Sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND _brevinLv2Sources "${_brevinLv2Wrapper}" _brevinLv2Index)
if(_brevinLv2Index EQUAL -1)
    message(FATAL_ERROR "juce_audio_plugin_client_LV2 no longer lists ${_brevinLv2Wrapper}")
endif()
list(REMOVE_AT _brevinLv2Sources ${_brevinLv2Index})
list(APPEND _brevinLv2Sources "${_brevinLv2Dir}/juce_LV2_Client.cpp")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${_brevinLv2Sources}")
# The patched play head keeps the host's transport in our Lv2Transport (plugin/), linked through
# BrevinCore.
set_property(TARGET juce_audio_plugin_client_LV2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "${PROJECT_SOURCE_DIR}/plugin")
