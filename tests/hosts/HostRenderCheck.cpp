// Checks a host's render of a steady input level against the duck the engine's own rules give for
// the transport the host reported, sample by sample.
//
// Usage: BrevinHostCheck --wav RENDER.wav --label TEXT [--level L] [--skip N]
//                        [--rate I] [--depth D] [--attack A] [--release R] [--shape S] [--on 0|1]
//                        (--jack-log LOG | --event SAMPLE:PPQ:BPM ...)
//                        [--single-precision-tempo] [--max-offset SAMPLES]
//
// The transport comes either from BrevinJackRig's log, turned into the time:Position messages
// jalv sends (on the roll, on a jump of the frame and on a tempo change, bar and beat through
// single-precision atoms), or from events given outright: from each event on, the position runs
// on at its tempo (rounded to single precision when the host sends it as an LV2 float atom). The figures: the largest onset offset (the median time offset of each
// attack slope, in samples), the largest gain error, and the largest step between two samples
// against the step the 2 ms smoother allows.

#include "DuckEngine.h"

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
struct Event
{
    long sample;
    double ppq;
    double bpm;
};

struct Settings
{
    juce::String wav, label, jackLog;
    std::vector<Event> events;
    float level = 0.5f;
    long skip = 0;
    float rate = 2.0f, depth = 0.8f, attack = 2.0f, release = 45.0f, shape = -0.4f;
    bool on = true;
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
        if (! (s >> recordedAt >> frames >> rolling >> frame >> valid >> bar >> beat >> tick >> ticksPerBeat >> beatsPerBar >> beatType >> bpm))
            return false;
        if (rolling == 0)
        {
            wasRolling = false;
            continue;
        }
        if (valid == 0)
            return false;
        const auto hostBpm = static_cast<float> (bpm);
        if (! wasRolling || frame != nextFrame || hostBpm != lastBpm)
            events.push_back ({ recordedAt, ppqFromJackBbt (bar, beat, tick, ticksPerBeat, beatsPerBar, beatType), hostBpm });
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
        if (a == "--wav") s.wav = v;
        else if (a == "--label") s.label = v;
        else if (a == "--jack-log") s.jackLog = v;
        else if (a == "--level") s.level = v.getFloatValue();
        else if (a == "--skip") s.skip = v.getLargeIntValue();
        else if (a == "--rate") s.rate = v.getFloatValue();
        else if (a == "--depth") s.depth = v.getFloatValue();
        else if (a == "--attack") s.attack = v.getFloatValue();
        else if (a == "--release") s.release = v.getFloatValue();
        else if (a == "--shape") s.shape = v.getFloatValue();
        else if (a == "--on") s.on = v.getIntValue() != 0;
        else if (a == "--max-offset") s.maxOffset = v.getDoubleValue();
        else if (a == "--event")
        {
            const auto parts = juce::StringArray::fromTokens (v, ":", "");
            if (parts.size() == 3)
                s.events.push_back ({ (long) parts[0].getLargeIntValue(), parts[1].getDoubleValue(), parts[2].getDoubleValue() });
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
    std::sort (s.events.begin(), s.events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (s.wav)));
    if (reader == nullptr || reader->lengthInSamples <= s.skip + 2)
        return fail ("unreadable or empty render");
    const auto numSamples = (int) reader->lengthInSamples;
    const auto numChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    reader->read (&audio, 0, numSamples, 0, true, true);
    const double fs = reader->sampleRate;

    const double beats = DuckEngine::beatsPerCycle (s.rate);
    const auto cycle = DuckEngine::makeCycleShape (s.depth, s.attack, s.release, s.shape);
    const float coeff = DuckEngine::smoothingCoefficient (fs);

    // The target gain and the cycle number of every sample, from the reported transport.
    std::vector<float> target ((size_t) numSamples, 1.0f);
    std::vector<long> cycleOf ((size_t) numSamples, -1);
    // The steepest the target gets between two samples of one stretch of transport: a time
    // offset of d samples can move the gain by at most d times this.
    float maxTargetSlope = 0.0f;
    size_t e = 0;
    for (long n = 0; n < numSamples; ++n)
    {
        while (e + 1 < s.events.size() && s.events[e + 1].sample <= n)
            ++e;
        const auto& ev = s.events[e];
        if (n < ev.sample)
            continue;
        const double ppq = ev.ppq + (double) (n - ev.sample) * ev.bpm / (60.0 * fs);
        const double phase = DuckEngine::phaseAtPosition (ppq, beats);
        target[(size_t) n] = s.on ? DuckEngine::targetGain ((float) phase, cycle) : 1.0f;
        cycleOf[(size_t) n] = s.on && phase < cycle.attackEnd ? (long) std::floor (ppq / beats) : -1;
        if (n > ev.sample)
            maxTargetSlope = std::max (maxTargetSlope, std::abs (target[(size_t) n] - target[(size_t) n - 1]));
    }

    std::vector<float> actual ((size_t) numSamples);
    float channelMismatch = 0.0f;
    for (int n = 0; n < numSamples; ++n)
    {
        actual[(size_t) n] = audio.getSample (0, n) / s.level;
        for (int c = 1; c < numChannels; ++c)
            channelMismatch = std::max (channelMismatch, std::abs (audio.getSample (c, n) - audio.getSample (0, n)));
    }

    // The smoother's state before the first compared sample follows from that sample itself.
    const auto first = (size_t) std::max (s.skip, s.events.front().sample);
    float gain = (actual[first] - coeff * target[first]) / (1.0f - coeff);
    std::vector<float> expected ((size_t) numSamples, 1.0f);
    for (size_t n = first; n < (size_t) numSamples; ++n)
    {
        gain += (target[n] - gain) * coeff;
        expected[n] = gain;
    }

    // Samples on the steep part of an attack: at least a quarter of the steepest the smoothed
    // attack gets (a short attack never reaches its unsmoothed slope).
    float attackSlope = 0.0f;
    for (size_t n = first + 1; n < (size_t) numSamples; ++n)
        if (cycleOf[n] >= 0 && cycleOf[n] == cycleOf[n - 1])
            attackSlope = std::max (attackSlope, std::abs (expected[n] - expected[n - 1]));
    float maxError = 0.0f, maxStep = 0.0f;
    std::vector<std::pair<long, double>> offsets;
    for (size_t n = first + 1; n < (size_t) numSamples; ++n)
    {
        maxError = std::max (maxError, std::abs (actual[n] - expected[n]));
        maxStep = std::max (maxStep, std::abs (actual[n] - actual[n - 1]));
        const float slope = expected[n] - expected[n - 1];
        // On an attack slope the time offset is the gain difference over the slope.
        if (cycleOf[n] >= 0 && cycleOf[n] == cycleOf[n - 1] && std::abs (slope) > 0.25 * attackSlope)
            offsets.push_back ({ cycleOf[n], (double) (expected[n] - actual[n]) / slope });
    }

    // One figure per onset: the median offset over its attack slope.
    double maxOffset = 0.0;
    int onsets = 0;
    for (size_t i = 0; i < offsets.size();)
    {
        size_t j = i;
        std::vector<double> values;
        while (j < offsets.size() && offsets[j].first == offsets[i].first)
            values.push_back (offsets[j++].second);
        std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
        maxOffset = std::max (maxOffset, std::abs (values[values.size() / 2]));
        ++onsets;
        i = j;
    }

    // The smoother moves by at most its coefficient times the distance to the target.
    const float allowedStep = coeff * cycle.depth * 1.001f + 1.0e-6f;
    const float allowedError = (float) s.maxOffset * maxTargetSlope + 2.0e-6f;
    const bool ok = (onsets > 0 || ! s.on) && maxOffset <= s.maxOffset && maxError <= allowedError && maxStep <= allowedStep
                    && channelMismatch <= 1.0e-6f;

    std::printf ("%s: %d onsets in %.2f s, largest onset offset %.4f samples (limit %.3f), largest gain error %.3g "
                 "(limit %.3g), largest step %.5f (smoother allows %.5f), %zu position events: %s\n",
                 s.label.toRawUTF8(), onsets, (numSamples - (double) first) / fs, maxOffset, s.maxOffset,
                 (double) maxError, (double) allowedError, (double) maxStep, (double) allowedStep, s.events.size(),
                 ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
