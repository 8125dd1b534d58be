/*
 * Answers the processor's position queries by working out tempo, musical position, bar and time
 * afresh from the fixed start position and the block start set before each block.
 */
#include "HostPlayHead.h"

#include <cmath>

namespace BrevinRender
{
HostPlayHead::HostPlayHead (double tempo, double startPosition, bool isPlaying, double rate) noexcept
    : bpm (tempo), startPpq (startPosition), sampleRate (rate), playing (isPlaying)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    constexpr int kBeatsPerBar = 4;

    // A stopped transport stays where it was started.
    const juce::int64 played = playing ? blockStart : 0;
    // Example: a start of 8 quarter notes at 120 BPM is 4 seconds into the song.
    const double startSeconds = startPpq * 60.0 / bpm;
    // Example: 48000 samples played at 120 BPM and 48 kHz adds 2 quarter notes.
    const double ppq = startPpq + static_cast<double> (played) * bpm / (60.0 * sampleRate);
    // Bars count from 0 here: a ppq of 9.5 gives bar 2, whose start is at 8.
    const double bar = std::floor (ppq / kBeatsPerBar);

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { kBeatsPerBar, 4 });
    info.setIsPlaying (playing);
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (bar * kBeatsPerBar);
    info.setBarCount (static_cast<juce::int64> (bar));
    info.setTimeInSamples (static_cast<juce::int64> (std::llround (startSeconds * sampleRate)) + played);
    info.setTimeInSeconds (startSeconds + static_cast<double> (played) / sampleRate);
    return info;
}
} // namespace BrevinRender
