#pragma once

#include "FloatCompare.h"

#include <cstdint>
#include <limits>
#include <optional>

// The host's transport as an LV2 host describes it in time:Position messages, kept between
// messages and turned into what the processor reads: a position in quarter notes from the
// host's origin and a tempo in quarter notes per minute. The LV2 wrapper's play head feeds it.
//
// How hosts count (Ardour 7 and JUCE's LV2 host, checked against what they send):
// - time:beatsPerMinute is the tempo in quarter notes per minute, whatever the meter's beat
//   unit (Ardour sends 120 in 6/8 at a quarter-note tempo of 120).
// - Whole beats of time:beat and time:barBeat, and time:beatsPerBar, count the meter's beat unit
//   (time:beatUnit): in 6/8 a bar is six eighths.
// - The fraction of a beat is counted two ways: in the beat unit (LV2's definition) or in the
//   quarter notes of the tempo (Ardour: in 6/8 a bar beat of 3.25 is three eighths and a
//   sixteenth; in 2/2 the fraction runs on to 2, so a bar beat of 1.5 may be a quarter and a
//   half, and a count that reaches the bar's beats goes on in the next bar). The two agree on
//   every whole beat and in every meter whose beat is a quarter.
//   While the transport rolls on, the reading that moved on from the last message at the tempo
//   is taken; after a relocation, the one that agrees with the host's frame at its tempo (which
//   holds while the tempo has not changed since the origin), or else LV2's.
// A field that makes no sense (not finite, a beat unit, meter or tempo not above 0) is ignored:
// the last good value holds, and a message with no usable place keeps the running position.
class Lv2Transport
{
public:
    // The fields of one time:Position message as numbers; a field the host left out is NaN, as
    // is any value that is not finite. Plain doubles: the play head fills one per block on the
    // audio thread.
    struct Message
    {
        static constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
        double frame = kAbsent, speed = kAbsent, bar = kAbsent, barBeat = kAbsent, beat = kAbsent, beatUnit = kAbsent,
               beatsPerBar = kAbsent, beatsPerMinute = kAbsent;
    };

    explicit Lv2Transport (double sampleRate);

    // Forgets everything the host said.
    void reset();

    // A message that arrives `offset` frames into a block is referred back to the block start,
    // because the processor reads one position per block.
    void read (const Message& message, double offset);

    // Moves the transport on past a block of `numFrames` frames.
    void advance (double numFrames);

    bool hasHeardFromHost() const { return heard; }
    bool isPlaying() const { return ! FloatCompare::exactlyEqual (speed, 0.0); }
    std::optional<double> getBpm() const { return bpm; }
    std::optional<double> getPpqPosition() const { return ppq; }
    std::optional<double> getPpqPositionOfLastBarStart() const { return barStart; }
    std::optional<int64_t> getBarCount() const { return barCount; }
    std::optional<double> getFrame() const { return frame; }
    // The meter the host last gave, if any: beats per bar and the beat unit.
    bool hasMeter() const { return meterGiven; }
    double getBeatsPerBar() const { return beatsPerBar; }
    double getBeatUnit() const { return beatUnit; }

private:
    // Within this many quarters of the frame at the tempo, a reading is where the host is.
    static constexpr double kFrameAgreement = 1.0e-3;

    // The place of `beats` beats from `start` with the fraction counted in quarters; `fromBar`
    // when they count from the start of a bar.
    double quarterReading (double start, double beats, bool fromBar, bool continuing) const;
    bool countsQuarters (double asBeatUnits, double asQuarters, bool continuing) const;
    // Quarter notes the transport covers in `frames` frames at the host's tempo.
    double quartersIn (double frames) const { return frames * quartersPerFrame; }

    double sampleRate;
    bool heard = false;
    double speed = 0.0;
    std::optional<double> bpm, ppq, barStart, frame;
    std::optional<int64_t> barCount;
    bool meterGiven = false;
    double beatsPerBar = 4.0, beatUnit = 4.0;
    // Worked out when the tempo or the meter changes, so that a block divides nothing: quarters
    // per frame (0 until the host gives a tempo), per beat unit and per bar.
    double quartersPerFrame = 0.0, beatLength = 1.0, barLength = 4.0;
    // Quarters between the host's origin and where a whole-song reading of its bars puts it:
    // 0 until the meter changes while the transport rolls.
    double origin = 0.0;
    // The two readings of the last message's place, moved on with the transport.
    std::optional<double> beatUnitTrack, quarterTrack;
};
