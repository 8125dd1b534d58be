#pragma once

#include "PluginProcessor.h"

// Temporary until the real editor lands.
class BrevinAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit BrevinAudioProcessorEditor (BrevinAudioProcessor& p) : GenericAudioProcessorEditor (p) {}
};
