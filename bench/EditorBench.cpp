// Cost of drawing the editor in software, as a frame painted into an image: the duck view alone
// (it repaints 30 times a second for as long as the editor is open) at its canvas size and at the
// largest window scale, and the whole editor at its opening size and at its largest size.
// Google Benchmark's time column is the time of one frame.
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A busy frame: every bin has a bar with a part taken away, and the playhead is showing.
void fillTelemetry (BrevinAudioProcessor& processor)
{
    for (int i = 0; i < BrevinAudioProcessor::kNumBins; ++i)
    {
        processor.inputPeaks[i] = 0.5f + 0.4f * std::sin (static_cast<float> (i) * 0.3f);
        processor.outputPeaks[i] = 0.2f + 0.1f * std::cos (static_cast<float> (i) * 0.2f);
    }
    processor.displayPlaying = true;
    processor.displayPhase = 0.4f;
    processor.displayGain = 0.5f;
}

// The benchmarks read the theme but never store one; keep them away from the user's settings.
void useScratchSettingsFolder()
{
    static const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brevin-bench-config");
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

void DuckViewFrame (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    BrevinAudioProcessor processor;
    fillTelemetry (processor);
    DuckView view (processor);
    view.setSize (380, 380);

    juce::Image image (juce::Image::ARGB, static_cast<int> (380 * scale), static_cast<int> (380 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
    }
    benchmark::DoNotOptimize (image.getPixelAt (190, 190));
}

void EditorFrame (benchmark::State& state)
{
    useScratchSettingsFolder();
    BrevinAudioProcessor processor;
    fillTelemetry (processor);
    BrevinAudioProcessorEditor editor (processor);
    editor.setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    benchmark::DoNotOptimize (image.getPixelAt (10, 10));
}
} // namespace

BENCHMARK (DuckViewFrame)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorFrame)
    ->ArgNames ({ "w", "h" })
    ->Args ({ 629, 435 })
    ->Args ({ 1324, 916 })
    ->Unit (benchmark::kMicrosecond);
