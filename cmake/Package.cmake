# The Debian package brevin_<version>_<arch>.deb and a .tar.gz of the same tree, made by CPack
# from the system layout's install rules (scripts/build-deb.sh drives it). Dependencies come from
# the binaries through dpkg-shlibdeps.

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME brevin)
set(CPACK_PACKAGE_VERSION "${BREVIN_VERSION}")
set(CPACK_PACKAGE_VENDOR "Marrowby Audio")
set(CPACK_PACKAGE_CONTACT "Marrowby Audio <plugins@marrowby.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo-locked volume ducking plug-in (LV2, VST3, standalone)")
set(CPACK_PACKAGE_DESCRIPTION [[
Brevin pulls the volume of a signal down and back up once per cycle of a note
value, from a whole note to a sixteenth, locked to the host's tempo and beat
grid: the pumping of side-chain compression, made from a tempo-locked envelope
with no side-chain input. Depth, attack, release and the shape of the climb
back are set with four dials, and the editor shows the live cycle.

This package contains the LV2 and VST3 plug-ins, the Brevin application that
runs the plug-in on its own through JACK or ALSA, and brevin-render, which
renders audio files through the plug-in offline.]])
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Stripped as Debian's own packages are (CPack's stripping only reaches install(TARGETS) files).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/StripPackage.cmake")
set(CPACK_BREVIN_STRIP "${CMAKE_STRIP}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://marrowby.audio/plugins/brevin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin, vst3-plugin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The tarball holds the same tree as the package: usr/... under brevin_<version>_<arch>/.
# The Debian architecture the binaries are built for: the build machine's, or a cross build's
# target (dpkg-shlibdeps then needs DEB_HOST_ARCH set to it, as scripts/build-deb.sh does).
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE _brevinArch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE _brevinArchResult)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _brevinArch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _brevinArchResult)
endif()
if(NOT _brevinArchResult EQUAL 0 OR NOT _brevinArch)
    message(FATAL_ERROR "dpkg not found: the package is built on Debian (or a derivative) with dpkg-dev installed")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_brevinArch}")
set(CPACK_PACKAGE_FILE_NAME "brevin_${BREVIN_VERSION}_${_brevinArch}")

include(CPack)
