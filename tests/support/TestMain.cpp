#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// One JUCE initialiser for the whole run: the message manager, fonts and timers that the
// editor tests use exist before the first test and outlive the last.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
