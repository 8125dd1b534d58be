#pragma once

#include "FloatCompare.h"
#include "PluginProcessor.h"

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// What a host relies on after handing the plug-in a state blob of unknown origin: every parameter
// inside its range, a block that comes out finite and never louder than it went in, and a state
// that saves and restores to itself. Shared by the libFuzzer target and the corpus replay test.
namespace StateHarness
{
inline std::vector<float> rawValues (BrevinAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (p.apvts.getRawParameterValue (ranged->getParameterID())->load());
    return values;
}

inline std::optional<std::string> checkParameters (BrevinAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            return "a parameter that is not ranged";
        const auto range = ranged->getNormalisableRange();
        const float raw = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const float normalised = ranged->getValue();
        if (! (raw >= range.start && raw <= range.end) || ! (normalised >= 0.0f && normalised <= 1.0f))
            return (ranged->getParameterID() + " left its range: " + juce::String (raw)).toStdString();
    }
    return {};
}

inline std::optional<std::string> checkBlock (BrevinAudioProcessor& p)
{
    constexpr int kSamples = 480;
    juce::AudioBuffer<float> buffer (2, kSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kSamples; ++i)
            buffer.setSample (c, i, std::sin (0.05f * static_cast<float> (i + c)));
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kSamples; ++i)
        {
            const float y = buffer.getSample (c, i);
            if (! std::isfinite (y) || std::abs (y) > std::abs (input.getSample (c, i)))
                return "sample " + std::to_string (i) + " of channel " + std::to_string (c) + " is "
                       + std::to_string (y);
        }
    return {};
}

// Restores `size` bytes, then checks parameters, one block and a save/restore round trip.
inline std::optional<std::string> restoreAndProcess (BrevinAudioProcessor& p, const void* data, size_t size)
{
    p.setStateInformation (data, static_cast<int> (std::min<size_t> (size, INT_MAX)));
    if (p.isRestoringState.load())
        return "the restore flag stayed set";
    if (auto fault = checkParameters (p))
        return fault;
    if (auto fault = checkBlock (p))
        return fault;

    const auto before = rawValues (p);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    if (const auto after = rawValues (p); after != before)
    {
        std::string changes;
        for (size_t i = 0; i < before.size(); ++i)
            if (! FloatCompare::exactlyEqual (after[i], before[i]))
                changes +=
                    " [" + std::to_string (i) + "] " + std::to_string (before[i]) + " -> " + std::to_string (after[i]);
        return "saving and restoring changed parameters:" + changes;
    }
    return {};
}
} // namespace StateHarness
