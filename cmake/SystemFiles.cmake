# What a system-wide install adds to the plug-ins and programs: manual pages made by help2man
# from the programs' own --help and --version, the menu entry and its icons, AppStream metadata,
# and share/doc/brevin (copyright, changelog, manual). cmake/Package.cmake packs the whole tree.

set(_brevinPackageDir "${PROJECT_SOURCE_DIR}/resources/package")
set(_brevinGenerated "${PROJECT_BINARY_DIR}/system-files")
set(_brevinAppId "audio.marrowby.brevin")

# brevin_find_tool(VAR program package): the path of a program the packaging needs, or one line
# naming the Debian package that has it.
function(brevin_find_tool var program package)
    find_program(${var} ${program})
    if(NOT ${var})
        message(FATAL_ERROR "${program} not found: install the Debian package ${package} "
                            "(scripts/install-deps.sh installs everything the build needs)")
    endif()
endfunction()
brevin_find_tool(BREVIN_HELP2MAN help2man help2man)
brevin_find_tool(BREVIN_RSVG_CONVERT rsvg-convert librsvg2-bin)
brevin_find_tool(BREVIN_GZIP gzip gzip)

# The changelog's newest entry names the version being packaged and its date.
set(_brevinChangelog "${_brevinPackageDir}/changelog")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brevinChangelog}")
file(STRINGS "${_brevinChangelog}" _brevinChangelogHead LIMIT_COUNT 1)
if(NOT _brevinChangelogHead MATCHES "^brevin \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL BREVIN_VERSION)
    message(FATAL_ERROR "${_brevinChangelog} has no entry for version ${BREVIN_VERSION} at its top: add one")
endif()
file(STRINGS "${_brevinChangelog}" _brevinTrailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _brevinTrailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${_brevinChangelog}: the newest entry's trailer line has no RFC 5322 date")
endif()
set(_brevinDay "${CMAKE_MATCH_1}")
set(_brevinYear "${CMAKE_MATCH_3}")
set(_brevinMonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _brevinMonths "${CMAKE_MATCH_2}" _brevinMonth)
if(_brevinMonth EQUAL -1)
    message(FATAL_ERROR "${_brevinChangelog}: the newest entry's trailer line has no RFC 5322 date")
endif()
math(EXPR _brevinMonth "${_brevinMonth} + 1")
string(REGEX REPLACE "^(.)$" "0\\1" _brevinMonth "${_brevinMonth}")
string(REGEX REPLACE "^(.)$" "0\\1" _brevinDay "${_brevinDay}")
set(BREVIN_RELEASE_DATE "${_brevinYear}-${_brevinMonth}-${_brevinDay}")
# The manual pages carry the release's date, not the build's, so a rebuild makes the same pages.
execute_process(COMMAND date -u -d "${BREVIN_RELEASE_DATE}" +%s OUTPUT_VARIABLE _brevinReleaseEpoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Manual pages, gzipped as Debian ships them.
set(_brevinManPages "")
foreach(_page IN ITEMS brevin brevin-render)
    if(_page STREQUAL "brevin")
        set(_target Brevin_Standalone)
    else()
        set(_target BrevinRender)
    endif()
    set(_program "$<TARGET_FILE:${_target}>")
    set(_prepare "")
    # help2man runs the program by its path: a cross build's through the emulator, from a script
    # of the program's own name (made executable when it runs; CMake 3.25 aborts on generated
    # files given permissions).
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _emulator)
        get_target_property(_name ${_target} OUTPUT_NAME)
        set(_program "${_brevinGenerated}/emulated/${_name}")
        file(GENERATE OUTPUT "${_program}"
             CONTENT "#!/bin/sh\nexec ${_emulator} \"$<TARGET_FILE:${_target}>\" \"$@\"\n")
        set(_prepare COMMAND chmod 755 "${_program}")
    endif()
    set(_page1 "${_brevinGenerated}/man/${_page}.1")
    add_custom_command(OUTPUT "${_page1}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_brevinGenerated}/man"
        ${_prepare}
        COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${_brevinReleaseEpoch}
                "${BREVIN_HELP2MAN}" --no-info "--include=${_brevinPackageDir}/${_page}.h2m"
                "--output=${_page1}" "${_program}"
        COMMAND "${BREVIN_GZIP}" -9nf "${_page1}"
        DEPENDS ${_target} "${_brevinPackageDir}/${_page}.h2m"
        COMMENT "Writing the manual page ${_page}(1)"
        VERBATIM)
    list(APPEND _brevinManPages "${_page1}.gz")
endforeach()
install(FILES ${_brevinManPages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The icon: the drawing, and PNGs rasterised from it for the sizes menus ask for.
set(_brevinIcon "${_brevinPackageDir}/brevin.svg")
set(_brevinIcons "")
foreach(_size IN ITEMS 16 22 24 32 48 64 128 256)
    set(_png "${_brevinGenerated}/icons/${_size}x${_size}/${_brevinAppId}.png")
    add_custom_command(OUTPUT "${_png}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_brevinGenerated}/icons/${_size}x${_size}"
        COMMAND "${BREVIN_RSVG_CONVERT}" --width=${_size} --height=${_size} --output=${_png} "${_brevinIcon}"
        DEPENDS "${_brevinIcon}"
        VERBATIM)
    list(APPEND _brevinIcons "${_png}")
    install(FILES "${_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps")
endforeach()
install(FILES "${_brevinIcon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${_brevinAppId}.svg")

install(FILES "${_brevinPackageDir}/${_brevinAppId}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file("${_brevinPackageDir}/${_brevinAppId}.metainfo.xml.in"
               "${_brevinGenerated}/${_brevinAppId}.metainfo.xml" @ONLY)
install(FILES "${_brevinGenerated}/${_brevinAppId}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(_brevinChangelogGz "${_brevinGenerated}/doc/changelog.gz")
add_custom_command(OUTPUT "${_brevinChangelogGz}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_brevinChangelog}" "${_brevinGenerated}/doc/changelog"
    COMMAND "${BREVIN_GZIP}" -9nf "${_brevinGenerated}/doc/changelog"
    DEPENDS "${_brevinChangelog}"
    VERBATIM)
install(FILES "${_brevinPackageDir}/copyright" "${_brevinChangelogGz}" "${PROJECT_SOURCE_DIR}/docs/manual.md"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/brevin")

add_custom_target(BrevinSystemFiles ALL DEPENDS ${_brevinManPages} ${_brevinIcons} "${_brevinChangelogGz}")

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
