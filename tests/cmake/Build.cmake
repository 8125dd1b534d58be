# The build's own promises: an unsupported JUCE stops the configuration with a clear line.
add_test(NAME JuceVersionCheck
         COMMAND bash "${PROJECT_SOURCE_DIR}/tests/configure/juce-version-check.sh" "${PROJECT_SOURCE_DIR}")
set_tests_properties(JuceVersionCheck PROPERTIES LABELS build TIMEOUT 300)
# A cross build refuses a library built for another machine or system.
add_test(NAME CrossLibraryCheck
         COMMAND bash "${PROJECT_SOURCE_DIR}/tests/configure/cross-library-check.sh" "${PROJECT_SOURCE_DIR}")
set_tests_properties(CrossLibraryCheck PROPERTIES LABELS build TIMEOUT 300)
