#pragma once

#include "PluginProcessor.h"

// The live picture of one ducking cycle: quarter lines, the per-phase level bars, the gain curve
// the parameters define and, while the transport plays, the playhead with the current gain.
// A passive display, repainted 30 times a second from the processor's telemetry.
class DuckView : public juce::Component, private juce::Timer
{
public:
    explicit DuckView (BrevinAudioProcessor& processor);
    ~DuckView() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    BrevinAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuckView)
};
