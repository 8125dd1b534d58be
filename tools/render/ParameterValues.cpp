/*
 * Connects the command line's parameter options to processor parameter IDs and turns typed values
 * into normalised parameter values. Each value is checked against the parameter itself: choices by
 * their texts, numbers against the range, with an optional "%" whose meaning the option's Percent
 * rule gives. A bad value throws a usage Failure whose message ends with describeAcceptedValues.
 * applyParameters parses and sets the settings one by one in the given order, so a later setting
 * of the same parameter replaces an earlier one.
 */
#include "ParameterValues.h"

#include "ParameterIds.h"

#include <cmath>
#include <cstdlib>

namespace BrevinRender
{
const std::array<ParameterOption, 5> kParameterOptions { {
    { "--rate", ParameterIds::kRate, Percent::notAllowed },
    { "--depth", ParameterIds::kDepth, Percent::hundredths },
    { "--attack", ParameterIds::kAttack, Percent::unit },
    { "--release", ParameterIds::kRelease, Percent::unit },
    { "--shape", ParameterIds::kShape, Percent::notAllowed },
} };

const ParameterOption* findParameterOption (const juce::String& option)
{
    // Linear search with an exact, case-sensitive match; any text not in the table gives nullptr.
    for (const auto& candidate : kParameterOptions)
        if (option == candidate.option)
            return &candidate;
    return nullptr;
}

std::optional<double> parseNumber (const juce::String& text)
{
    // The character filter rejects "inf", "nan" and hex such as "0x10" before strtod, which would
    // accept them; requiring a digit rejects "+", "." or "e" alone.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE") || ! text.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first unusable character, so "1.2.3" or "1e" leave end short and fail;
    // "1e999" overflows to infinity and fails the finiteness test.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String formatNumber (double value)
{
    // Four decimals, then trailing zeros and a bare point are stripped: 20 becomes "20.0000" and
    // then "20", 0.5 becomes "0.5"; the loop only runs while a point remains, so "100" keeps its
    // zeros.
    auto text = juce::String (value, 4);
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text;
}

namespace
{

juce::String joinChoices (const juce::StringArray& choices)
{
    // Joins every choice but the last with commas and adds the last after "or": "1/1, 1/2, 1/4,
    // 1/8 or 1/16".
    auto list = choices.joinIntoString (", ", 0, choices.size() - 1);
    return choices.size() > 1 ? list + " or " + choices[choices.size() - 1] : list;
}

[[noreturn]] void reject (const ParameterOption& option, const juce::String& text, const juce::String& why,
                          const juce::RangedAudioParameter& parameter)
{
    // The message names the option, the text as typed in quotes, the reason, then the parameter's
    // name (at most 64 characters) and its accepted values.
    throw Failure (kExitUsage, juce::String (option.option) + " " + text.quoted() + ": " + why + "; "
                                   + parameter.getName (64) + " takes "
                                   + describeAcceptedValues (parameter, option.percent));
}
} // namespace

juce::String describeAcceptedValues (const juce::RangedAudioParameter& parameter, Percent percent)
{
    // Choice parameters are described by their texts whatever the option's Percent rule says.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return joinChoices (choice->choices);

    const auto& range = parameter.getNormalisableRange();
    const auto lo = formatNumber (range.start);
    const auto hi = formatNumber (range.end);
    switch (percent)
    {
        case Percent::hundredths:
            // For a 0..1 range this reads "0% to 100% (or 0 to 1)", since both forms are accepted.
            return formatNumber (range.start * 100.0) + "% to " + formatNumber (range.end * 100.0) + "% (or " + lo
                   + " to " + hi + ")";
        case Percent::unit:
            return lo + "% to " + hi + "%";
        case Percent::notAllowed:
            break;
    }
    return lo + " to " + hi;
}

float parseParameterValue (const juce::RangedAudioParameter& parameter, const ParameterOption& option,
                           const juce::String& text)
{
    const auto trimmed = text.trim();

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The trimmed text must match a choice exactly and case-sensitively; the choice's index is
        // then normalised.
        const int index = choice->choices.indexOf (trimmed);
        if (index < 0)
            reject (option, text, "not one of the choices", parameter);
        return choice->convertTo0to1 (static_cast<float> (index));
    }

    auto number = trimmed;
    double scale = 1.0;
    // Example: "80%" for a hundredths option becomes "80" with scale 0.01, so 0.8; for a unit
    // option "45%" is 45. trimEnd also lets "80 %" through.
    if (number.endsWithChar ('%'))
    {
        if (option.percent == Percent::notAllowed)
            reject (option, text, "not a plain number", parameter);
        // Percent options keep the default scale only for unit, because their parameter is already
        // in percent.
        number = number.dropLastCharacters (1).trimEnd();
        scale = option.percent == Percent::hundredths ? 0.01 : 1.0;
    }

    const auto parsed = parseNumber (number);
    if (! parsed)
        reject (option, text, "not a number", parameter);

    const double value = *parsed * scale;
    const auto& range = parameter.getNormalisableRange();
    // Typed decimals such as 0.8 are not exact floats; a margin far below any step lets the
    // range ends themselves through.
    const double margin = 1.0e-6 * (range.end - range.start);
    if (value < range.start - margin || value > range.end + margin)
        reject (option, text, "out of range", parameter);

    return parameter.convertTo0to1 (static_cast<float> (value));
}

void applyParameters (juce::AudioProcessorValueTreeState& state, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
    {
        // Every setting's option comes from kParameterOptions, so its ID is expected to exist in
        // the tree; the jassert checks this only in debug builds.
        auto* parameter = state.getParameter (setting.option->parameterId);
        jassert (parameter != nullptr);
        // Each value is parsed just before it is set, so a bad value throws after the settings
        // before it have already been applied.
        parameter->setValueNotifyingHost (parseParameterValue (*parameter, *setting.option, setting.text));
    }
}
} // namespace BrevinRender
