# The build's own promises: an unsupported JUCE stops the configuration with a clear line.
add_test(NAME JuceVersionCheck
         COMMAND bash "${PROJECT_SOURCE_DIR}/tests/build/juce-version-check.sh" "${PROJECT_SOURCE_DIR}")
set_tests_properties(JuceVersionCheck PROPERTIES LABELS build TIMEOUT 300)
