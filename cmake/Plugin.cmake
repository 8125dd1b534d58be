# The plug-in: JUCE's shared-code target "Brevin" (JUCE modules and the format-independent
# client code, compiled once), our own sources in the static library BrevinCore, and the
# format wrappers Brevin_VST3, Brevin_LV2 and Brevin_Standalone.

if(APPLE)
    set(BREVIN_FORMATS AU VST3 Standalone)
elseif(WIN32)
    set(BREVIN_FORMATS VST3 Standalone)
else()
    set(BREVIN_FORMATS VST3 LV2 Standalone)
endif()

set(BREVIN_LV2_URI "https://marrowby.audio/plugins/brevin")

include(${CMAKE_CURRENT_LIST_DIR}/JuceClient.cmake)

# The app and bundle icon of Windows and macOS builds, drawn from the menu icon's SVG where
# rsvg-convert (librsvg2-bin) is at hand; JUCE makes the .ico and .icns from it.
set(_brevinIcon "")
if(WIN32 OR APPLE)
    find_program(BREVIN_RSVG_CONVERT rsvg-convert)
    if(BREVIN_RSVG_CONVERT)
        set(_brevinIconFile "${PROJECT_BINARY_DIR}/brevin-icon-256.png")
        set(_brevinIconSvg "${PROJECT_SOURCE_DIR}/resources/package/brevin.svg")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brevinIconSvg}")
        execute_process(COMMAND "${BREVIN_RSVG_CONVERT}" -w 256 -h 256 -o "${_brevinIconFile}" "${_brevinIconSvg}"
                        RESULT_VARIABLE _brevinIconResult)
        if(NOT _brevinIconResult EQUAL 0)
            message(FATAL_ERROR "rsvg-convert could not draw ${_brevinIconSvg}")
        endif()
        set(_brevinIcon ICON_BIG "${_brevinIconFile}")
    endif()
endif()

juce_add_plugin(Brevin
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Marrowby Audio"
    COMPANY_WEBSITE "https://marrowby.audio"
    COMPANY_EMAIL "plugins@marrowby.audio"
    BUNDLE_ID "audio.marrowby.brevin"
    PLUGIN_MANUFACTURER_CODE Mrwb
    PLUGIN_CODE Brvn
    PRODUCT_NAME "Brevin"
    DESCRIPTION "Tempo-locked volume ducking"
    FORMATS ${BREVIN_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Dynamics
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${BREVIN_LV2_URI}"
    ${_brevinIcon})

# JUCE marks the VST3 bundle folder and its desktop.ini as system files with Windows' attrib after
# the link, so that Explorer shows the bundle's icon. A cross build's tree is on Linux, which keeps
# no such attributes: the command runs a stand-in there (JUCE's command names a program, which an
# imported target of that name replaces), and the installer sets them where the bundle is installed.
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    add_executable(attrib IMPORTED GLOBAL)
    set_target_properties(attrib PROPERTIES IMPORTED_LOCATION "${PROJECT_SOURCE_DIR}/scripts/no-file-attributes.sh")
endif()

juce_add_binary_data(BrevinData SOURCES "${PROJECT_SOURCE_DIR}/resources/help.json")
set_target_properties(BrevinData PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Debian's JUCE leaves out the FLAC and Ogg Vorbis sources that JUCE bundles and builds its codecs
# on the system libraries; a JUCE from its own repository carries them.
find_package(PkgConfig)
if(NOT IS_DIRECTORY "${JUCE_MODULES_DIR}/juce_audio_formats/codecs/flac")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BREVIN_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
    target_link_libraries(Brevin PRIVATE PkgConfig::BREVIN_CODECS)
    if(WIN32)
        # JUCE's CMake code links the image libraries on Linux only.
        pkg_check_modules(BREVIN_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
        target_link_libraries(Brevin PUBLIC PkgConfig::BREVIN_IMAGE_LIBS)
    endif()
else()
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        # On Linux the image and zlib code comes from the system, as with Debian's JUCE, so the
        # binaries carry no copies of libpng, libjpeg and zlib (Debian's packaging rules).
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(BREVIN_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
        target_compile_definitions(Brevin PUBLIC
            JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0 JUCE_INCLUDE_ZLIB_CODE=0)
        target_link_libraries(Brevin PUBLIC PkgConfig::BREVIN_IMAGE_LIBS)
    endif()
    if(BREVIN_SANITIZE STREQUAL "address")
        # JUCE's bundled libFLAC encoder offsets a null pointer while it searches rice partitions
        # (stream_encoder.c); the code it shares a unit with stays fully checked otherwise.
        set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
            PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
    endif()
endif()

target_compile_definitions(Brevin
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

target_link_libraries(Brevin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if(BREVIN_LTO)
    target_link_libraries(Brevin PUBLIC juce::juce_recommended_lto_flags)
endif()

# Our sources, compiled with exactly the shared-code target's include paths and definitions
# so JUCE sees one configuration, but without compiling JUCE's modules a second time.
# Highway (libhwy-dev) for the block engine's SIMD: its headers only, so the bundles need no libhwy.
find_path(BREVIN_HWY_INCLUDE_DIR hwy/highway.h REQUIRED)

file(GLOB BREVIN_CORE_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/plugin/*.cpp")
add_library(BrevinCore STATIC ${BREVIN_CORE_SOURCES})
target_include_directories(BrevinCore
    PUBLIC
        "${PROJECT_SOURCE_DIR}/plugin"
        $<TARGET_PROPERTY:Brevin,INCLUDE_DIRECTORIES>)
# JUCE's headers are system headers to us, so our warnings (and -Werror) stay on our code.
target_include_directories(BrevinCore SYSTEM PUBLIC "${JUCE_MODULES_DIR}" "${BREVIN_HWY_INCLUDE_DIR}")
target_compile_definitions(BrevinCore PUBLIC $<TARGET_PROPERTY:Brevin,COMPILE_DEFINITIONS>)
target_compile_options(BrevinCore PRIVATE ${BREVIN_WARNINGS})
target_link_libraries(BrevinCore PRIVATE juce::juce_recommended_warning_flags)
# Debug and sanitizer builds turn Highway's debug assertions on, and their failure handler lives
# in libhwy; release builds, the bundles among them, never call it.
if(BREVIN_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    find_library(BREVIN_HWY_LIBRARY hwy REQUIRED)
    target_link_libraries(BrevinCore PUBLIC "${BREVIN_HWY_LIBRARY}")
endif()
set_target_properties(BrevinCore PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(BrevinCore PUBLIC BrevinData)
add_dependencies(BrevinCore Brevin)

# expat reads the hosts' saved state. Debian's shared library, like every other library the
# plug-in links: security updates of libexpat1 reach it, and a static copy is an embedded library
# to Debian (lintian's embedded-library error). Its soname has kept one ABI since expat 2.0.
find_package(EXPAT REQUIRED)
target_link_libraries(BrevinCore PUBLIC EXPAT::EXPAT)
if(WIN32)
    # Windows links expat statically (no system copy to share), and its header must be told.
    target_compile_definitions(BrevinCore PUBLIC XML_STATIC)
endif()

target_link_libraries(Brevin PRIVATE BrevinCore)

# What a program of ours links to get the plug-in's code and JUCE: the two static libraries
# reference each other, so the link line names the pair twice.
add_library(BrevinLink INTERFACE)
target_link_libraries(BrevinLink INTERFACE BrevinCore Brevin BrevinCore Brevin)

# JUCE 7.0.5 ignores LV2URI and derives an invalid URI from the product name; JUCE 8 takes it.
if(TARGET Brevin_LV2 AND BREVIN_JUCE_MAJOR EQUAL 7)
    target_compile_definitions(Brevin_LV2 PRIVATE JucePlugin_LV2URI="${BREVIN_LV2_URI}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Lv2Conformance.cmake)

# The Standalone app gets our own main(), which answers --help and --version before JUCE starts.
if(TARGET Brevin_Standalone)
    target_compile_definitions(Brevin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
    target_sources(Brevin_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/plugin/standalone/StandaloneMain.cpp")
    set_source_files_properties("${PROJECT_SOURCE_DIR}/plugin/standalone/StandaloneMain.cpp"
        PROPERTIES COMPILE_OPTIONS "${BREVIN_WARNINGS}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Presets.cmake)
