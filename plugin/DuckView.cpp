/*
 * Draws the ducking cycle: a panel with quarter-cycle grid lines, one bar per telemetry bin from
 * the processor's input and output peaks, the target-gain curve for the current parameters and,
 * while playing, a playhead with a dot at the current gain. A 30 Hz timer repaints it and it takes
 * no mouse clicks. The peaks and display values are separate relaxed atomics written by the audio
 * thread, so one frame may mix values from different blocks.
 */
#include "DuckView.h"

#include "ParameterIds.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPlotInset = 12.0f;
constexpr int kCurveSegments = 256;

// Telemetry is written by the audio thread; whatever arrives is kept inside the plot.
float clampUnit (float value) noexcept
{
    // NaN fails the comparison and gives 0, as do negative values; anything above 1 is drawn as 1.
    return value > 0.0f ? std::min (value, 1.0f) : 0.0f;
}

float rawValue (BrevinAudioProcessor& processor, const char* parameterId)
{
    return processor.apvts.getRawParameterValue (parameterId)->load (std::memory_order_relaxed);
}
} // namespace

DuckView::DuckView (BrevinAudioProcessor& p) : processor (p)
{
    // Neither the view nor its children take clicks, so they reach the components beneath.
    setInterceptsMouseClicks (false, false);
    startTimerHz (30);
}

DuckView::~DuckView()
{
    // Stops the timer before destruction so no callback repaints a view being destroyed.
    stopTimer();
}

void DuckView::timerCallback()
{
    repaint();
}

void DuckView::paint (juce::Graphics& g)
{
    const auto& palette = *Theme::gActive;
    const auto frame = getLocalBounds().toFloat();
    Theme::paintPanel (g, frame, palette);

    const float depth = rawValue (processor, ParameterIds::kDepth);
    const float attack = rawValue (processor, ParameterIds::kAttack);
    const float release = rawValue (processor, ParameterIds::kRelease);
    const float shape = rawValue (processor, ParameterIds::kShape);

    // Phase 0..1 runs left to right, gain 1..0 top to bottom.
    const float px = frame.getX() + kPlotInset;
    const float py = frame.getY() + kPlotInset;
    // Clamped so a frame smaller than two insets gives an empty plot rather than a negative size.
    const float pw = std::max (0.0f, frame.getWidth() - 2.0f * kPlotInset);
    const float ph = std::max (0.0f, frame.getHeight() - 2.0f * kPlotInset);
    const float pb = py + ph;

    g.setColour (palette.controlOutline.withAlpha (0.3f));
    // q = 1..3 gives lines at a quarter, half and three quarters of the cycle; the plot edges get
    // none.
    for (int q = 1; q <= 3; ++q)
        g.drawVerticalLine (static_cast<int> (px + pw * static_cast<float> (q) / 4.0f), py, pb);

    // Bar heights follow the square root of the linear peak so quiet passages stay visible.
    const float binWidth = pw / static_cast<float> (DuckEngine::kNumBins);
    const auto passColour = palette.meter.withAlpha (0.75f);
    const auto cutColour = palette.meter.darker (0.6f);
    for (int i = 0; i < DuckEngine::kNumBins; ++i)
    {
        const float in = clampUnit (processor.inputPeaks[i].load (std::memory_order_relaxed));
        // Bins at or below 0.001 are left blank; that peak would still draw about 3% of the height
        // after the square root.
        if (in <= 0.001f)
            continue;
        const float out = clampUnit (processor.outputPeaks[i].load (std::memory_order_relaxed));
        const float inHeight = std::sqrt (in) * ph;
        const float outHeight = std::sqrt (out) * ph;
        const float left = px + static_cast<float> (i) * binWidth;
        // The darker band is the gain taken away: input 0.64 and output 0.16 give heights 0.8 and
        // 0.4 of the plot.
        if (inHeight > outHeight)
        {
            g.setColour (cutColour);
            g.fillRect (juce::Rectangle<float> (left, pb - inHeight, binWidth, inHeight - outHeight));
        }
        if (outHeight > 0.0f)
        {
            g.setColour (passColour);
            g.fillRect (juce::Rectangle<float> (left, pb - outHeight, binWidth, outHeight));
        }
    }

    // The curve is the engine's own target gain, so the picture matches what the audio gets.
    const auto cycle = DuckEngine::makeCycleShape (depth, attack, release, shape);
    juce::Path curve;
    for (int j = 0; j <= kCurveSegments; ++j)
    {
        // kCurveSegments + 1 points, so t reaches both 0 and exactly 1.
        const float t = static_cast<float> (j) / static_cast<float> (kCurveSegments);
        const float x = px + t * pw;
        const float y = py + (1.0f - DuckEngine::targetGain (t, cycle)) * ph;
        if (j == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    g.setColour (palette.accent);
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    if (! processor.displayPlaying.load (std::memory_order_relaxed))
        return;

    const float xPlay = px + clampUnit (processor.displayPhase.load (std::memory_order_relaxed)) * pw;
    g.setColour (palette.playhead.withAlpha (0.55f));
    g.fillRect (juce::Rectangle<float> (xPlay - 0.75f, py, 1.5f, ph));

    const float yGain = py + (1.0f - clampUnit (processor.displayGain.load (std::memory_order_relaxed))) * ph;
    g.setColour (palette.playhead);
    g.fillEllipse (xPlay - 4.0f, yGain - 4.0f, 8.0f, 8.0f);
}
