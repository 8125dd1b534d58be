#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

// The factory presets in each plug-in format's own file form, made by the plug-in's own code.
namespace PresetFiles
{
// What the processor writes as its state after a host has set the preset's six values.
juce::MemoryBlock processorState (const FactoryPresets::Preset& preset);

// The VST3 component state around a processor state, exactly as the framework's VST3 wrapper
// writes it: the state, then the wrapper's own data (its bypass switch, off) with its size and
// the marker it looks for when it restores.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState);

// The VST3 component's class ID as the preset file format spells it: 32 hexadecimal digits.
juce::String vst3ClassId();

// A .vstpreset file: header ("VST3", version 1, class ID, offset of the chunk list), the
// component state as the "Comp" chunk, and the chunk list at the end.
juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState);

// The URI of a preset's LV2 resource.
juce::String lv2PresetUri (const juce::String& pluginUri, const FactoryPresets::Preset& preset);

// presets.ttl: every preset as a pset:Preset whose state is what the plug-in's LV2 state
// interface stores and restores.
juce::String lv2PresetsTurtle (const juce::String& pluginUri);

// The statements that list the presets in manifest.ttl, pointing at presets.ttl.
juce::String lv2ManifestEntries (const juce::String& pluginUri);
} // namespace PresetFiles
