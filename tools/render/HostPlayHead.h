#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace BrevinRender
{
// The transport of a host playing (or standing stopped) at a constant tempo in 4/4 from a
// given position. Like a host it derives every block's position from the number of samples
// played so far, so no rounding accumulates over a long file.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    HostPlayHead (double bpm, double startPpq, bool playing, double sampleRate) noexcept;

    // The sample of the file that the next block starts at.
    void setBlockStart (juce::int64 samplesPlayed) noexcept { blockStart = samplesPlayed; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const double bpm;
    const double startPpq;
    const double sampleRate;
    const bool playing;
    juce::int64 blockStart = 0;
};
} // namespace BrevinRender
