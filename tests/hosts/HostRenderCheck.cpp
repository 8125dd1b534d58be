// Checks a host's render of a steady input level against the duck the engine's own rules give for
// the transport the host reported, sample by sample.
//
// Usage: BrevinHostCheck --wav RENDER.wav --label TEXT [--level L]
//                        [--rate I] [--depth D] [--attack A] [--release R] [--shape S] [--on 0|1]
//                        (--jack-log LOG | --event SAMPLE:PPQ:BPM ...)
//                        [--single-precision-tempo] [--max-offset SAMPLES]
//
// The transport comes either from BrevinJackRig's log, turned into the time:Position messages
// jalv sends (on the roll, on a jump of the frame and on a tempo change, bar and beat through
// single-precision atoms), or from events given outright: from each event on, the position runs
// on at its tempo (rounded to single precision when the host sends it as an LV2 float atom).
// The figures: the largest onset offset (the median time offset of each attack slope, in
// samples), the largest gain error, and the largest step between two samples against the step
// the 2 ms smoother allows.

#include "DuckComparison.h"
#include "FloatCompare.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Event = DuckComparison::TransportEvent;

struct Settings
{
    juce::String wav, label, jackLog;
    std::vector<Event> events;
    float level = 0.5f;
    DuckComparison::Settings duck;
    double maxOffset = 0.05;
    bool singlePrecisionTempo = false;
};

// The position jalv reports for one JACK cycle, as the LV2 play head reads it back.
double ppqFromJackBbt (int bar, int beat, int tick, double ticksPerBeat, double beatsPerBar, double beatType)
{
    const auto barBeat = static_cast<float> (beat - 1 + tick / ticksPerBeat);
    const auto unit = static_cast<int32_t> (beatType);
    const auto numerator = static_cast<float> (beatsPerBar);
    return ((double) (bar - 1) * numerator + barBeat) * 4.0 / (unit > 0 ? unit : 4);
}

// jalv sends a position on the roll, on a jump of the frame and on a change of tempo. A cycle
// that does not roll (a relocate passes through one) sends none that the engine follows: it runs
// on at its tempo, as the model does by extending the last event.
bool readJackLog (const juce::String& path, std::vector<Event>& events)
{
    std::ifstream in (path.toStdString());
    std::string line;
    long nextFrame = -1;
    float lastBpm = 0.0f;
    bool wasRolling = false;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s (line);
        long recordedAt, frames, frame;
        int rolling, valid, bar, beat, tick;
        double ticksPerBeat, beatsPerBar, beatType, bpm;
        if (! (s >> recordedAt >> frames >> rolling >> frame >> valid >> bar >> beat >> tick >> ticksPerBeat
               >> beatsPerBar >> beatType >> bpm))
            return false;
        if (rolling == 0)
        {
            wasRolling = false;
            continue;
        }
        if (valid == 0)
            return false;
        const auto hostBpm = static_cast<float> (bpm);
        if (! wasRolling || frame != nextFrame || ! FloatCompare::exactlyEqual (hostBpm, lastBpm))
            events.push_back (
                { recordedAt, ppqFromJackBbt (bar, beat, tick, ticksPerBeat, beatsPerBar, beatType), hostBpm });
        nextFrame = frame + frames;
        lastBpm = hostBpm;
        wasRolling = true;
    }
    return ! events.empty();
}

Settings parse (int argc, char** argv)
{
    Settings s;
    for (int i = 1; i < argc; i += 2)
    {
        const juce::String a (argv[i]);
        if (a == "--single-precision-tempo")
        {
            s.singlePrecisionTempo = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const juce::String v (argv[i + 1]);
        if (a == "--wav")
            s.wav = v;
        else if (a == "--label")
            s.label = v;
        else if (a == "--jack-log")
            s.jackLog = v;
        else if (a == "--level")
            s.level = v.getFloatValue();
        else if (a == "--rate")
            s.duck.rate = v.getFloatValue();
        else if (a == "--depth")
            s.duck.depth = v.getFloatValue();
        else if (a == "--attack")
            s.duck.attack = v.getFloatValue();
        else if (a == "--release")
            s.duck.release = v.getFloatValue();
        else if (a == "--shape")
            s.duck.shape = v.getFloatValue();
        else if (a == "--on")
            s.duck.on = v.getIntValue() != 0;
        else if (a == "--max-offset")
            s.maxOffset = v.getDoubleValue();
        else if (a == "--event")
        {
            const auto parts = juce::StringArray::fromTokens (v, ":", "");
            if (parts.size() == 3)
                s.events.push_back (
                    { (long) parts[0].getLargeIntValue(), parts[1].getDoubleValue(), parts[2].getDoubleValue() });
        }
    }
    return s;
}

int fail (const char* message)
{
    std::fprintf (stderr, "BrevinHostCheck: %s\n", message);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    auto s = parse (argc, argv);
    if (s.wav.isEmpty() || (s.jackLog.isEmpty() == s.events.empty()))
        return fail ("needs --wav and either --jack-log or --event");
    if (s.jackLog.isNotEmpty() && ! readJackLog (s.jackLog, s.events))
        return fail ("unreadable JACK log");
    if (s.singlePrecisionTempo)
        for (auto& ev : s.events)
            ev.bpm = static_cast<float> (ev.bpm);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (s.wav)));
    if (reader == nullptr || reader->lengthInSamples < 2)
        return fail ("unreadable or empty render");
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, numSamples);
    reader->read (&audio, 0, numSamples, 0, true, true);

    std::vector<float> gain ((size_t) numSamples);
    float channelMismatch = 0.0f;
    for (int n = 0; n < numSamples; ++n)
    {
        gain[(size_t) n] = audio.getSample (0, n) / s.level;
        for (int c = 1; c < audio.getNumChannels(); ++c)
            channelMismatch = std::max (channelMismatch, std::abs (audio.getSample (c, n) - audio.getSample (0, n)));
    }

    // The smoother's state before the first compared sample follows from that sample itself.
    long firstEvent = s.events.front().sample;
    for (const auto& ev : s.events)
        firstEvent = std::min (firstEvent, ev.sample);
    const auto first = (size_t) std::max (0L, firstEvent);
    const auto r =
        DuckComparison::compare (gain, reader->sampleRate, s.events, s.duck, first, std::nanf (""), s.maxOffset);
    const bool ok = r.passed && channelMismatch <= 1.0e-6f;

    std::printf ("%s: %d onsets in %.2f s, largest onset offset %.4f samples (limit %.3f), largest gain error %.3g "
                 "(limit %.3g), largest step %.5f (smoother allows %.5f), %zu position events: %s\n",
                 s.label.toRawUTF8(), r.onsets, (numSamples - (double) first) / reader->sampleRate, r.maxOnsetOffset,
                 s.maxOffset, (double) r.maxGainError, (double) r.allowedGainError, (double) r.maxStep,
                 (double) r.allowedStep, s.events.size(), ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
