#pragma once

#include "PluginProcessor.h"
#include "Theme.h"

#include <array>

namespace BrevinRender
{
// The duck view's size in the editor; the picture is drawn at twice that.
constexpr int kPlotViewSize = 380;
constexpr int kPlotScale = 2;

// The loudest input and output level of each telemetry bin over a whole render. The processor
// publishes a bin's levels when its phase leaves the bin, so with blocks shorter than a cycle
// reading after every block sees every pass.
class CyclePeaks
{
public:
    void collect (const BrevinAudioProcessor& processor) noexcept;

    // Puts the collected levels into the processor's telemetry, where the duck view reads them.
    void publish (BrevinAudioProcessor& processor) const noexcept;

private:
    std::array<float, BrevinAudioProcessor::kNumBins> input {};
    std::array<float, BrevinAudioProcessor::kNumBins> output {};
};

// One cycle as the plug-in's duck view draws it for the processor's current parameters, with the
// collected levels as its bars and no playhead (the picture stands for the whole render), on the
// palette's window background.
juce::Image drawCyclePlot (BrevinAudioProcessor& processor, const CyclePeaks& peaks, const Theme::Palette& palette);
} // namespace BrevinRender
