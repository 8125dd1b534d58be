# The LV2 and VST3 targets are built with patched copies of JUCE's plug-in clients (patches/):
# - juce<major>-lv2-playhead.patch: the LV2 play head keeps the host's transport between
#   time:Position messages;
# - juce<major>-lv2-ports.patch (after the play head's): the parameters as LV2 control ports, every
#   host feature optional, long runs in pieces, the atom ports connection-optional;
# - juce<major>-vst3-state.patch: the VST3 controller tells the host about the values a state
#   load set after that load has returned;
# - juce<major>-message-thread.patch: the plug-in message thread sleeps until a message arrives;
# - juce7-vst3-buses.patch: JUCE 7.0.5's VST3 process call no longer copies (and allocates) a bus
#   mapping each block;
# - juce<major>-timer-thread.patch: JUCE's timer thread sleeps until the next timer is due (the
#   events module, compiled into the shared code, takes the patched file).
# JUCE's client sources include one another by relative paths, so no include path can shadow one:
# the copies go to one folder of the build, the interface libraries compile the copies instead of
# JUCE's files, and each copy includes the patched headers beside it.
set(_brevinClientDir "${PROJECT_BINARY_DIR}/juce_client")
set(_brevinClientModule "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
find_program(BREVIN_PATCH_PROGRAM patch REQUIRED)
file(MAKE_DIRECTORY "${_brevinClientDir}")

# Writes <name> into the client folder: an LF copy of JUCE's <original> (its files have CRLF line
# endings, the patches are made against LF copies) with [patch...] applied in order and the include
# lines rewritten so that the copy compiles from the build folder.
function(brevin_patch_client original name)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    foreach(patchName IN LISTS ARGN)
        set(patch "${PROJECT_SOURCE_DIR}/patches/${patchName}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
        file(WRITE "${_brevinClientDir}/${name}.orig" "${text}")
        execute_process(
            COMMAND "${BREVIN_PATCH_PROGRAM}" --silent --output "${_brevinClientDir}/${name}.patched"
                    "${_brevinClientDir}/${name}.orig" "${patch}"
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to ${original} (JUCE ${BREVIN_JUCE_VERSION})")
        endif()
        file(READ "${_brevinClientDir}/${name}.patched" text)
    endforeach()
    # A module's unit (juce_<module>.cpp) reaches its parts by relative paths; the part named in
    # _brevinPatchedPart_<name> is the patched copy beside it.
    if(DEFINED _brevinPatchedPart_${name})
        string(REGEX REPLACE "\\.cpp$" "" module "${name}")
        set(part "${_brevinPatchedPart_${name}}")
        get_filename_component(partName "${part}" NAME)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <${module}/\\1>" text "${text}")
        string(REPLACE "#include <${module}/${part}>" "#include \"${partName}\"" text "${text}")
        if(NOT text MATCHES "#include \"${partName}\"")
            message(FATAL_ERROR "${original} no longer includes ${part}")
        endif()
    endif()
    # JUCE 7.0.5's VST3 wrapper reaches its neighbours as "../utility/...".
    string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\"" "#include <juce_audio_plugin_client/utility/\\1>"
                         text "${text}")
    if(name MATCHES "^juce_(LV2_Client|VST3_Wrapper|audio_plugin_client_(LV2|VST3))\\.cpp$")
        string(REGEX REPLACE "#include <juce_audio_plugin_client/(utility|detail)/juce_LinuxMessageThread\\.h>"
                             "#include \"juce_LinuxMessageThread.h\"" text "${text}")
        if(NOT text MATCHES "#include \"juce_LinuxMessageThread.h\"")
            message(FATAL_ERROR "${original} no longer includes JUCE's Linux message thread")
        endif()
        if(BREVIN_JUCE_MAJOR EQUAL 7)
            string(REPLACE "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
                           "#include \"juce_VST3Common.h\"" text "${text}")
        endif()
        # The patched message-thread header includes the event loop's internal header, which
        # has no include guard.
        string(REGEX REPLACE "#include [<\"]juce_events/native/juce_(linux_EventLoopInternal|EventLoopInternal_linux)\\.h[>\"]\n"
                             "" text "${text}")
    endif()
    # Replaced only when it changes, so a reconfigure does not rebuild the clients.
    file(WRITE "${_brevinClientDir}/${name}.rewritten" "${text}")
    file(COPY_FILE "${_brevinClientDir}/${name}.rewritten" "${_brevinClientDir}/${name}" ONLY_IF_DIFFERENT)
endfunction()

# Has the interface library <target> compile the client copy <name> in place of JUCE's <listed>.
function(brevin_use_client target listed name)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${listed}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${target} no longer lists ${listed}")
    endif()
    list(REMOVE_AT sources ${index})
    list(APPEND sources "${_brevinClientDir}/${name}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# Linux, and Windows built with MinGW on Debian (whose patch program serves); the Linux message
# thread's header is included by every platform's wrapper and compiles to nothing elsewhere.
if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR MINGW))
    return()
endif()

brevin_patch_client("${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp" juce_Timer.cpp
                    juce${BREVIN_JUCE_MAJOR}-timer-thread.patch)
set(_brevinPatchedPart_juce_events.cpp timers/juce_Timer.cpp)
brevin_patch_client("${JUCE_MODULES_DIR}/juce_events/juce_events.cpp" juce_events.cpp)
brevin_use_client(juce_events "${JUCE_MODULES_DIR}/juce_events/juce_events.cpp" juce_events.cpp)

# - juce7-jpeg-boolean.patch (MinGW with Debian's JUCE, whose JPEG code is the system libjpeg's):
#   the JPEG loader takes the boolean that Windows' headers declare, as it does under MSVC.
if(MINGW AND NOT IS_DIRECTORY "${JUCE_MODULES_DIR}/juce_graphics/image_formats/jpglib")
    brevin_patch_client("${JUCE_MODULES_DIR}/juce_graphics/image_formats/juce_JPEGLoader.cpp" juce_JPEGLoader.cpp
                        juce7-jpeg-boolean.patch)
    set(_brevinPatchedPart_juce_graphics.cpp image_formats/juce_JPEGLoader.cpp)
    brevin_patch_client("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp" juce_graphics.cpp)
    brevin_use_client(juce_graphics "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp" juce_graphics.cpp)
endif()

if(BREVIN_JUCE_MAJOR EQUAL 7)
    brevin_patch_client("${_brevinClientModule}/utility/juce_LinuxMessageThread.h" juce_LinuxMessageThread.h
                        juce7-message-thread.patch)
    brevin_patch_client("${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" juce_VST3Common.h
                        juce7-vst3-buses.patch)
    brevin_patch_client("${_brevinClientModule}/LV2/juce_LV2_Client.cpp" juce_LV2_Client.cpp juce7-lv2-playhead.patch
                        juce7-lv2-ports.patch)
    brevin_patch_client("${_brevinClientModule}/VST3/juce_VST3_Wrapper.cpp" juce_VST3_Wrapper.cpp juce7-vst3-state.patch)
    brevin_use_client(juce_audio_plugin_client_LV2 "${_brevinClientModule}/juce_audio_plugin_client_LV2.cpp"
                      juce_LV2_Client.cpp)
    brevin_use_client(juce_audio_plugin_client_VST3 "${_brevinClientModule}/juce_audio_plugin_client_VST3.cpp"
                      juce_VST3_Wrapper.cpp)
else()
    brevin_patch_client("${_brevinClientModule}/detail/juce_LinuxMessageThread.h" juce_LinuxMessageThread.h
                        juce8-message-thread.patch)
    brevin_patch_client("${_brevinClientModule}/juce_audio_plugin_client_LV2.cpp" juce_audio_plugin_client_LV2.cpp
                        juce8-lv2-playhead.patch juce8-lv2-ports.patch)
    brevin_patch_client("${_brevinClientModule}/juce_audio_plugin_client_VST3.cpp" juce_audio_plugin_client_VST3.cpp
                        juce8-vst3-state.patch)
    foreach(format IN ITEMS LV2 VST3)
        brevin_use_client(juce_audio_plugin_client_${format} "${_brevinClientModule}/juce_audio_plugin_client_${format}.cpp"
                          juce_audio_plugin_client_${format}.cpp)
    endforeach()
endif()

# The patched play head keeps the host's transport in our Lv2Transport (plugin/), linked through
# BrevinCore.
set_property(TARGET juce_audio_plugin_client_LV2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "${PROJECT_SOURCE_DIR}/plugin")
