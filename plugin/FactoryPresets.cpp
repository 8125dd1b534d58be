/*
 * Holds the ten-preset bank and the helpers built on it. find matches a name, listOfNames joins
 * the names, apply pushes a preset's values into the parameter tree, and slug turns a name into a
 * file-safe string. The helpers share no state beyond the constant kBank, so they can be called in
 * any order.
 */
#include "FactoryPresets.h"

#include "ParameterIds.h"

namespace FactoryPresets
{
// Every value lies on its parameter's step, so what a preset stores is exactly what it lists.
const std::array<Preset, 10> kBank { {
    { "Quarter Pump", 2, 0.80f, 2.0f, 45.0f, -0.40f, true,
      "The classic four-on-the-floor pump: a fast dip on every beat that swells back by the next." },
    { "Hard Duck", 2, 1.00f, 0.5f, 30.0f, -0.60f, true,
      "Full silence on the beat: makes room for a kick that has to cut through a dense pad or bass." },
    { "Gentle Glue", 2, 0.35f, 5.0f, 70.0f, 0.20f, true,
      "A light, soft movement that ties a bus to the groove without being heard as an effect." },
    { "Subtle Pump", 2, 0.50f, 2.0f, 40.0f, -0.40f, true,
      "The classic pump at half the depth, for chords and reverb returns that should breathe a little." },
    { "Half-Note Swell", 1, 0.90f, 3.0f, 85.0f, -0.20f, true,
      "A slow rise across two beats: pads and strings that swell in on beats one and three." },
    { "Whole-Bar Breath", 0, 0.70f, 8.0f, 90.0f, 0.30f, true,
      "One long breath per bar, for ambient beds and transitions in a breakdown." },
    { "Eighth Chop", 3, 0.90f, 0.5f, 20.0f, 0.60f, true,
      "Short, deep cuts on every eighth note: rhythmic gating of sustained synths and vocals." },
    { "Snap Back", 3, 0.75f, 1.5f, 25.0f, 1.00f, true,
      "An eighth-note duck that springs back at once, tight enough for busy basslines." },
    { "Sixteenth Tremolo", 4, 0.60f, 10.0f, 50.0f, 0.00f, true,
      "A smooth, even flutter on sixteenths: tremolo locked to the tempo for guitars and keys." },
    { "Late Bloom", 2, 0.85f, 1.0f, 80.0f, -1.00f, true,
      "Stays down for most of the beat and blooms back just before the next: a dramatic, sucking pump." },
} };

// The scan is linear and the first match wins. The pointer it returns points into kBank, which has
// static storage, so it stays valid for the life of the program.
const Preset* find (const juce::String& name)
{
    // Only the query is trimmed, so " late bloom " finds "Late Bloom".
    const auto wanted = name.trim();
    for (const auto& preset : kBank)
        if (wanted.equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

juce::String listOfNames()
{
    juce::StringArray names;
    for (const auto& preset : kBank)
        names.add (preset.name);
    return names.joinIntoString (", ");
}

void apply (const Preset& preset, juce::AudioProcessorValueTreeState& parameters)
{
    // Each entry pairs a parameter ID with its plain value. The rate index becomes a float so that
    // the choice parameter can normalise it: index 2 of the five choices becomes 0.5. The on flag
    // becomes 1 or 0.
    const std::pair<const char*, float> values[] {
        { ParameterIds::kRate, static_cast<float> (preset.rate) },
        { ParameterIds::kDepth, preset.depth },
        { ParameterIds::kAttack, preset.attack },
        { ParameterIds::kRelease, preset.release },
        { ParameterIds::kShape, preset.shape },
        { ParameterIds::kOn, preset.on ? 1.0f : 0.0f },
    };
    for (const auto& [id, value] : values)
    {
        auto* parameter = parameters.getParameter (id);
        jassert (parameter != nullptr);
        // setValueNotifyingHost takes a normalised value, so each plain value is converted through
        // the parameter's own range first. This also informs the host and every attachment, just
        // as automation would.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::String slug (const Preset& preset)
{
    juce::String result;
    // Any character that is not a letter or digit becomes '-'. "Half-Note Swell" is first lowered
    // to "half-note swell", which then gives "half-note-swell".
    for (auto c : juce::String (preset.name).toLowerCase())
        result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    // Runs of dashes left by adjacent separators are collapsed: "a  b" gives "a--b", which becomes
    // "a-b".
    while (result.contains ("--"))
        result = result.replace ("--", "-");
    return result;
}
} // namespace FactoryPresets
