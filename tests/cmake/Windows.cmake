# The Windows build's own tests, run under Wine: the Standalone's window, and the installer made
# from this build installed into a scratch Wine prefix and removed again.
if(NOT WIN32 OR NOT CMAKE_CROSSCOMPILING)
    return()
endif()

add_test(NAME WindowsStandalone.OpensDrawsAndStoresItsTheme
         COMMAND bash "${PROJECT_SOURCE_DIR}/tests/e2e/wine-standalone.sh" $<TARGET_FILE:Brevin_Standalone>
                 "${BREVIN_VERSION}")
set_tests_properties(WindowsStandalone.OpensDrawsAndStoresItsTheme PROPERTIES
    LABELS windows TIMEOUT 300 RUN_SERIAL TRUE)

# The Windows renderer against the build machine's (Wine cannot start a Linux program, so the
# test program cannot compare them itself).
if(BREVIN_NATIVE_RENDER)
    add_test(NAME WindowsRender.MatchesTheLinuxRenderer
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/windows/render-matches-linux.sh" $<TARGET_FILE:BrevinRender>
                     "${BREVIN_NATIVE_RENDER}")
    set_tests_properties(WindowsRender.MatchesTheLinuxRenderer PROPERTIES LABELS windows TIMEOUT 300)
endif()

# The installer and the .zip, made from this build's installed tree, then installed silently into a
# scratch Wine prefix, checked file by file and removed again.
set(_brevinWindowsStage "${PROJECT_BINARY_DIR}/windows-stage")
add_test(NAME WindowsPackage.Stage
         COMMAND bash -c "rm -rf \"$0\" && \"$1\" --install \"$2\" --prefix \"$0\" >/dev/null"
                 "${_brevinWindowsStage}" "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}")
add_test(NAME WindowsPackage.Build
         COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/package-windows.sh" "${PROJECT_BINARY_DIR}")
add_test(NAME WindowsPackage.InstallAndUninstall
         COMMAND bash "${PROJECT_SOURCE_DIR}/tests/windows/installer-test.sh"
                 "${PROJECT_BINARY_DIR}/Brevin-${BREVIN_VERSION}-win64-setup.exe" "${_brevinWindowsStage}")
set_tests_properties(WindowsPackage.Stage PROPERTIES LABELS windows FIXTURES_SETUP BrevinWindowsStage)
set_tests_properties(WindowsPackage.Build PROPERTIES
    LABELS windows TIMEOUT 300 FIXTURES_REQUIRED BrevinWindowsStage FIXTURES_SETUP BrevinWindowsPackage
    ENVIRONMENT "BREVIN_WINDOWS_STAGE=${_brevinWindowsStage}")
set_tests_properties(WindowsPackage.InstallAndUninstall PROPERTIES
    LABELS windows TIMEOUT 600 FIXTURES_REQUIRED "BrevinWindowsStage;BrevinWindowsPackage")
