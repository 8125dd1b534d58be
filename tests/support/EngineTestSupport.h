#pragma once

#include "PluginProcessor.h"

#include <optional>

namespace TestSupport
{
// A play head whose answer each test sets; `present` false makes getPosition return nothing.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    bool present = true;
    bool playing = true;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        return info;
    }
};

inline void setParam (BrevinAudioProcessor& p, const juce::String& id, float rawValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

inline float rawParam (BrevinAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Runs one block of a constant input level on every channel and returns the buffer.
inline juce::AudioBuffer<float> runBlock (BrevinAudioProcessor& p, int numSamples, int numChannels = 2,
                                          float level = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, numSamples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

} // namespace TestSupport

namespace TestSupport
{
// The gain a host-locked engine should apply, sample after sample, from a known starting phase:
// the target rule through the 2 ms smoother, stepping the phase by the transport's increment.
// The smoother runs in double: in float it stalls up to 3e-6 short of a steady target, a
// rounding artefact the engine does not have.
struct ExpectedGain
{
    double phase;
    double increment;
    DuckEngine::CycleShape shape;
    float coeff;
    double gain = 1.0;
    bool on = true;

    float next()
    {
        const float target = on ? DuckEngine::targetGain (static_cast<float> (phase), shape) : 1.0f;
        gain += (target - gain) * static_cast<double> (coeff);
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return static_cast<float> (gain);
    }
};

// An engine prepared at 48 kHz with a scripted play head, as the tests drive it.
struct EngineFixture
{
    static constexpr double kRate = 48000.0;
    BrevinAudioProcessor proc;
    ScriptedPlayHead head;

    EngineFixture()
    {
        proc.setPlayHead (&head);
        proc.prepareToPlay (kRate, 512);
    }

    ExpectedGain expectedFrom (double ppq, double bpm = 120.0)
    {
        const double beats = DuckEngine::beatsPerCycle (rawParam (proc, "duckrate"));
        return { DuckEngine::phaseAtPosition (ppq, beats), bpm / (beats * kRate * 60.0),
                 DuckEngine::makeCycleShape (rawParam (proc, "duckdepth"), rawParam (proc, "duckattack"),
                                             rawParam (proc, "duckrelease"), rawParam (proc, "duckshape")),
                 DuckEngine::smoothingCoefficient (kRate) };
    }

    // Plays `numBlocks` blocks from `ppq` as an exact host would and returns the largest
    // difference from the expected gain.
    float playAndCompare (double ppq, int numBlocks, int blockSize, double bpm = 120.0)
    {
        auto expected = expectedFrom (ppq, bpm);
        head.playing = true;
        head.bpm = bpm;
        float worst = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            head.ppq = ppq + b * blockSize * bpm / (60.0 * kRate);
            const auto out = runBlock (proc, blockSize);
            for (int i = 0; i < blockSize; ++i)
                worst = std::max (worst, std::abs (out.getSample (0, i) - expected.next()));
        }
        return worst;
    }
};
} // namespace TestSupport
