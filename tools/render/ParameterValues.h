#pragma once

#include "RenderSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace BrevinRender
{
// What a trailing "%" means for a parameter typed on the command line.
enum class Percent
{
    notAllowed,
    hundredths, // a fraction 0..1 typed as a percentage: "80%" is 0.8
    unit        // the parameter is in percent already: "45%" and "45" are the same
};

// A parameter the command line can set: its option, its ID in the processor and its "%" rule.
struct ParameterOption
{
    const char* option;
    const char* parameterId;
    Percent percent;
};

extern const std::array<ParameterOption, 5> kParameterOptions;

const ParameterOption* findParameterOption (const juce::String& option);

// The accepted values of a parameter, as the user would type them: "1/1, 1/2, 1/4, 1/8 or
// 1/16", "0% to 100% (or 0 to 1)", "0.5% to 20%", "-1 to 1".
juce::String describeAcceptedValues (const juce::RangedAudioParameter& parameter, Percent percent);

// The parameter's normalised value (0..1) for a text typed after `option`: one of the choice
// texts for a choice, otherwise a plain number in the parameter's own units, or a percentage
// where the parameter allows one. Throws a usage Failure naming the accepted values.
float parseParameterValue (const juce::RangedAudioParameter& parameter, const ParameterOption& option,
                           const juce::String& text);

// Sets each parameter as a host would, in order. Throws a usage Failure on the first bad value.
void applyParameters (juce::AudioProcessorValueTreeState& state, const std::vector<ParameterSetting>& settings);

// A number as short as it can be written with at most four decimals: 0.5, 20, -1, 97.25.
juce::String formatNumber (double value);

// A finite decimal number and nothing else ("12", "-0.4", "1e2"); no "inf", "nan" or hex.
std::optional<double> parseNumber (const juce::String& text);
} // namespace BrevinRender
