#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The factory bank: one table, from which the LV2 presets, the .vstpreset files, brevin-render's
// --preset and the manual's table are all made.
namespace FactoryPresets
{
struct Preset
{
    const char* name;
    int rate;      // index of the choice: 0 "1/1", 1 "1/2", 2 "1/4", 3 "1/8", 4 "1/16"
    float depth;   // 0 to 1
    float attack;  // percent of the cycle
    float release; // percent of the cycle
    float shape;   // -1 (late recovery) to 1 (early recovery)
    bool on;
    const char* use; // one line on when to reach for it
};

extern const std::array<Preset, 10> kBank;

// The preset whose name matches, ignoring case and surrounding spaces; nullptr if none does.
const Preset* find (const juce::String& name);

// The names in bank order, joined with ", ".
juce::String listOfNames();

// Sets all six parameters to the preset's values, as a host sets them.
void apply (const Preset& preset, juce::AudioProcessorValueTreeState& parameters);

// A name as a file or URI part: lower case, words joined by '-' ("Late Bloom" -> "late-bloom").
juce::String slug (const Preset& preset);
} // namespace FactoryPresets
