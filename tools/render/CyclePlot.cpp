/*
 * Keeps the loudest level each telemetry bin reached over a render, then draws the duck view from
 * those levels as a still image. collect runs after each processed block and takes the running
 * maximum of the processor's live per-bin peaks. drawCyclePlot writes those maxima back over the
 * live telemetry, so it belongs after the last block, once nothing else will read the live values.
 */
#include "CyclePlot.h"

#include "DuckView.h"

#include <algorithm>

namespace BrevinRender
{
void CyclePeaks::collect (const BrevinAudioProcessor& processor) noexcept
{
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The arrays start at zero, so the first read stores the bin's level as it is, and later
        // passes only ever raise it.
        input[i] = std::max (input[i], processor.inputPeaks[i].load (std::memory_order_relaxed));
        output[i] = std::max (output[i], processor.outputPeaks[i].load (std::memory_order_relaxed));
    }
}

void CyclePeaks::publish (BrevinAudioProcessor& processor) const noexcept
{
    for (size_t i = 0; i < input.size(); ++i)
    {
        processor.inputPeaks[i].store (input[i], std::memory_order_relaxed);
        processor.outputPeaks[i].store (output[i], std::memory_order_relaxed);
    }
}

juce::Image drawCyclePlot (BrevinAudioProcessor& processor, const CyclePeaks& peaks, const Theme::Palette& palette)
{
    peaks.publish (processor);
    // Marks the transport stopped in the telemetry the view reads, so the picture shows no
    // playhead position.
    processor.displayPlaying.store (false, std::memory_order_relaxed);
    // The global active palette is switched and never restored, so any later painting that reads
    // it uses this palette too.
    Theme::gActive = &palette;

    DuckView view (processor);
    view.setBounds (0, 0, kPlotViewSize, kPlotViewSize);

    // The image is 760 by 760 pixels, cleared to transparent; the 2x scale below makes the view's
    // 380-unit layout fill it.
    juce::Image image (juce::Image::ARGB, kPlotViewSize * kPlotScale, kPlotViewSize * kPlotScale, true);
    juce::Graphics g (image);
    g.fillAll (palette.background);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (kPlotScale)));
    view.paintEntireComponent (g, false);
    return image;
}
} // namespace BrevinRender
