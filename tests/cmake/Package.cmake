# The Debian package, built by scripts/build-deb.sh and checked with Debian's own tools: lintian,
# desktop-file-validate, appstreamcli, lv2ls/lv2info, man, dpkg in a scratch root, and the
# format conformance tests and brevin-render run from the unpacked tree.
# The package is built in a sibling of this build directory (build -> build-deb): at the same
# depth the compiler cache serves the objects this build compiled, so only the links run again.
# A cross build's package is made and checked by scripts/test-cross.sh.
if(NOT TARGET Brevin_LV2 OR NOT TARGET Brevin_VST3 OR BREVIN_SANITIZE OR CMAKE_CROSSCOMPILING)
    return()
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _brevinDebArch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _brevinDebArch)
    return()
endif()

set(_brevinDebBuild "${PROJECT_BINARY_DIR}-deb")
set(_brevinDeb "${_brevinDebBuild}/brevin_${BREVIN_VERSION}_${_brevinDebArch}.deb")
set(_brevinDebRoot "${PROJECT_BINARY_DIR}/package-root")
set(_brevinCheck bash "${PROJECT_SOURCE_DIR}/tests/package/check-package.sh")

add_test(NAME Package.Build COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-deb.sh" "${_brevinDebBuild}")
# A build of its own, with this build's JUCE: nothing else runs beside it.
set_tests_properties(Package.Build PROPERTIES LABELS package TIMEOUT 1800 FIXTURES_SETUP BrevinDeb RUN_SERIAL TRUE
                     ENVIRONMENT "BREVIN_JUCE_DIR=${BREVIN_JUCE_DIR}")

add_test(NAME Package.Unpack COMMAND ${_brevinCheck} unpack "${_brevinDeb}" "${_brevinDebRoot}" "${BREVIN_VERSION}")
set_tests_properties(Package.Unpack PROPERTIES
    LABELS package FIXTURES_REQUIRED BrevinDeb FIXTURES_SETUP BrevinDebRoot)

foreach(_check IN ITEMS lintian desktop appstream lv2 render manpages versions commandline install)
    add_test(NAME Package.${_check} COMMAND ${_brevinCheck} ${_check} "${_brevinDeb}" "${_brevinDebRoot}" "${BREVIN_VERSION}")
    set_tests_properties(Package.${_check} PROPERTIES
        LABELS package TIMEOUT 300 FIXTURES_REQUIRED "BrevinDeb;BrevinDebRoot")
endforeach()

# The format conformance tests against the bundles as the package installs them (stripped, with
# a package's file modes).
if(TARGET ConformanceTests)
    add_test(NAME Package.Conformance COMMAND ConformanceTests)
    set_tests_properties(Package.Conformance PROPERTIES
        LABELS package TIMEOUT 300 FIXTURES_REQUIRED "BrevinDeb;BrevinDebRoot"
        ENVIRONMENT "BREVIN_LV2_BUNDLE=${_brevinDebRoot}/usr/lib/lv2/Brevin.lv2;BREVIN_VST3_BINARY=${_brevinDebRoot}/usr/lib/vst3/Brevin.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/Brevin.so")
endif()
