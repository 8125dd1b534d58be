#include "Lv2Transport.h"

#include <cmath>

namespace
{
std::optional<double> finiteOrNone (double value)
{
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::optional<double> positiveOrNone (double value)
{
    return std::isfinite (value) && value > 0.0 ? std::optional<double> (value) : std::nullopt;
}

// Counts, such as bars, beyond what a double holds exactly make no sense as a place in a song.
constexpr double kLargestCount = 9.0e15;

std::optional<double> countOrNone (double value)
{
    return std::abs (value) < kLargestCount ? std::optional<double> (value) : std::nullopt;
}
} // namespace

Lv2Transport::Lv2Transport (double sampleRateIn) : sampleRate (sampleRateIn) {}

void Lv2Transport::reset()
{
    *this = Lv2Transport (sampleRate);
}

void Lv2Transport::read (const Message& message, double offset)
{
    // The running transport at the frame the message describes.
    advance (offset);

    const auto newFrame = finiteOrNone (message.frame);
    const auto continuing = isPlaying() && ppq.has_value() && frame.has_value() && newFrame.has_value()
                            && std::abs (*newFrame - *frame) <= 1.0;
    heard = true;

    if (const auto s = finiteOrNone (message.speed))
        speed = *s;
    const auto t = positiveOrNone (message.beatsPerMinute);
    if (t.has_value() && ! (bpm.has_value() && FloatCompare::exactlyEqual (*bpm, *t)))
    {
        bpm = *t;
        quartersPerFrame = *t / (60.0 * sampleRate);
    }
    if (newFrame.has_value())
        frame = newFrame;

    const auto previousBeatsPerBar = beatsPerBar, previousBeatUnit = beatUnit;
    if (const auto n = positiveOrNone (message.beatsPerBar))
    {
        beatsPerBar = *n;
        meterGiven = true;
    }
    if (const auto u = positiveOrNone (message.beatUnit))
    {
        beatUnit = *u;
        meterGiven = true;
    }
    const auto meterChanged = ! FloatCompare::exactlyEqual (beatsPerBar, previousBeatsPerBar)
                              || ! FloatCompare::exactlyEqual (beatUnit, previousBeatUnit);

    if (meterChanged)
    {
        beatLength = 4.0 / beatUnit;
        barLength = beatsPerBar * beatLength;
    }
    const auto q = beatLength;
    const auto bar = countOrNone (message.bar);
    const auto barBeat = finiteOrNone (message.barBeat);
    const auto beat = countOrNone (message.beat);

    // The place the message gives, in quarters from where a whole-song reading of its bars puts
    // the origin, with the fraction of its beat read both ways.
    std::optional<double> base, beats;
    if (beat.has_value())
    {
        base = 0.0;
        beats = beat;
    }
    else if (bar.has_value() && barBeat.has_value())
    {
        base = *bar * beatsPerBar * q;
        beats = barBeat;
    }

    if (! continuing)
        origin = 0.0;
    else if (meterChanged && base.has_value())
    {
        // The song changed meter while rolling: the bars the host counts from here on are laid
        // in the new meter from where the running transport puts this bar's start (or, without a
        // bar count to match, from where it puts this place).
        if (bar.has_value() && barCount == (int64_t) *bar && barStart.has_value())
            origin = *barStart - *bar * beatsPerBar * q;
        else
            origin = *ppq - (*base + *beats * q);
    }

    if (base.has_value())
    {
        const auto asBeatUnits = origin + *base + *beats * q;
        const auto asQuarters = quarterReading (origin + *base, *beats, ! beat.has_value(), continuing);
        ppq = countsQuarters (asBeatUnits, asQuarters, continuing) ? asQuarters : asBeatUnits;
        beatUnitTrack = asBeatUnits;
        quarterTrack = asQuarters;
    }
    else if (! continuing)
    {
        beatUnitTrack.reset();
        quarterTrack.reset();
    }

    if (bar.has_value())
    {
        barCount = (int64_t) *bar;
        barStart = origin + *bar * beatsPerBar * q;
    }
    else if (meterChanged)
    {
        barCount.reset();
        barStart.reset();
    }

    advance (-offset);
}

double Lv2Transport::quarterReading (double start, double beats, bool fromBar, bool continuing) const
{
    // Whole beats in the beat unit and the fraction in quarters, which runs up to a beat's length
    // where a beat is longer than a quarter: in 2/2 a count of 1.5 is one beat and half a quarter,
    // or no beat and a quarter and a half. Ardour also carries a count that reaches the bar's
    // beats into the next bar (in 2/2, 1 beat and 1.3 quarters is bar + 1, 0.3). Every way is
    // read, and the one nearest where the transport is, running on or as the host's frame puts
    // it, is taken; in meters whose beat is a quarter or shorter they are all one place.
    std::optional<double> near;
    if (continuing && quarterTrack.has_value())
        near = quarterTrack;
    else if (frame.has_value() && bpm.has_value())
        near = quartersIn (*frame);

    const auto firstWhole = std::floor (beats);
    auto best = start + firstWhole * beatLength + (beats - firstWhole);
    if (! near.has_value() || beatLength <= 1.0)
        return best;
    for (int carried = 0; carried <= (fromBar ? 1 : 0); ++carried)
    {
        const auto count = beats + carried * beatsPerBar;
        const auto whole = std::floor (count);
        const auto fraction = count - whole;
        for (double fewer = 0.0; fewer <= whole && fraction + fewer < beatLength; fewer += 1.0)
        {
            const auto reading = start - carried * barLength + (whole - fewer) * beatLength + fraction + fewer;
            if (std::abs (reading - *near) < std::abs (best - *near))
                best = reading;
        }
    }
    return best;
}

bool Lv2Transport::countsQuarters (double asBeatUnits, double asQuarters, bool continuing) const
{
    // Rolling on, the reading that moved on from the last message at the tempo is the host's.
    if (continuing && beatUnitTrack.has_value() && quarterTrack.has_value())
        return std::abs (asQuarters - *quarterTrack) < std::abs (asBeatUnits - *beatUnitTrack);

    // After a relocation, the one the host's frame gives at its tempo, when that holds from the
    // origin: it holds to a small fraction of a beat, or the tempo changed on the way.
    if (! frame.has_value() || ! bpm.has_value())
        return false;
    const auto fromFrame = quartersIn (*frame);
    const auto quartersOff = std::abs (asQuarters - fromFrame);
    return quartersOff < kFrameAgreement && quartersOff < std::abs (asBeatUnits - fromFrame);
}

void Lv2Transport::advance (double numFrames)
{
    // Until the host speaks the speed is 0 and nothing moves.
    const auto frames = numFrames * speed;

    if (frame.has_value())
        *frame += frames;

    if (! bpm.has_value() || ! ppq.has_value())
        return;

    const auto quarters = quartersIn (frames);
    *ppq += quarters;
    for (auto* track : { &beatUnitTrack, &quarterTrack })
        if (track->has_value())
            **track += quarters;

    if (! barStart.has_value() || ! barCount.has_value())
        return;

    // Most blocks stay within the bar.
    const auto intoBar = *ppq - *barStart;
    if (intoBar >= 0.0 && intoBar < barLength)
        return;

    const auto bars = std::floor (intoBar / barLength);

    if ((bars < 0.0 || bars > 0.0) && std::isfinite (bars) && std::abs (bars) < kLargestCount)
    {
        *barStart += bars * barLength;
        *barCount += (int64_t) bars;
    }
}
