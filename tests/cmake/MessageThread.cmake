# The patched plug-in message thread (cmake/JuceClient.cmake writes it), tested on its own with JUCE
# set up as in a plug-in. Linux only, like the thread.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND EXISTS "${PROJECT_BINARY_DIR}/juce_client/juce_LinuxMessageThread.h")
    brevin_add_test(MessageThreadTests OWN_MAIN tests/MessageThreadTests.cpp)
    target_include_directories(MessageThreadTests SYSTEM PRIVATE "${PROJECT_BINARY_DIR}/juce_client")
endif()
