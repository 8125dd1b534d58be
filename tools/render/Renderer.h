#pragma once

#include "RenderSettings.h"

#include <functional>

namespace BrevinRender
{
struct RenderSummary
{
    juce::int64 numSamples = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    double bpm = 0.0;
    juce::String rate;   // the cycle's note value, "1/4"
    double cycles = 0.0; // cycles of that note value the file spans
    // The lowest gain the effect applied to a sample louder than -80 dBFS; absent when no
    // sample was that loud.
    std::optional<float> lowestGain;
};

// Called as the render goes, with the seconds of audio done and the file's length in seconds.
using ProgressCallback = std::function<void (double secondsDone, double secondsTotal)>;

// Renders settings.input into settings.output (and the plot, if asked for) through the plug-in's
// processor, driven block by block as a host would. Throws a Failure; on failure neither the
// output nor the plot file is created or changed.
RenderSummary renderFile (const RenderSettings& settings, const ProgressCallback& progress = {});

// The one-line summary printed after a render.
juce::String describe (const RenderSummary& summary);
} // namespace BrevinRender
