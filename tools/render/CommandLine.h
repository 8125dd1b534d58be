#pragma once

#include "RenderSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace BrevinRender
{
constexpr double kMinBpm = 20.0;
constexpr double kMaxBpm = 999.0;
constexpr int kMaxBlockSize = 65536;
// --start counts in 4/4 bars, beats and ticks of 1/960 beat.
constexpr int kBeatsPerBar = 4;
constexpr int kTicksPerBeat = 960;

struct CommandLine
{
    bool showHelp = false;
    bool listPresets = false;
    bool showVersion = false;
    RenderSettings settings;
};

// Reads the arguments that follow the program name. Throws a usage Failure for an unknown
// option, a missing or malformed value, or a missing IN, OUT or --bpm. Parameter values are
// only checked against their parameters when the render applies them.
CommandLine parseCommandLine (const juce::StringArray& args);

// "bar.beat.tick" (e.g. "1.1.0", "9.3.480") as quarter notes from bar 1, beat 1.
double parseBarBeatTick (const juce::String& text);

// The --help text; the parameters supply their own ranges and choices.
juce::String helpText (const juce::AudioProcessorValueTreeState& parameters);

// The factory bank as --list-presets prints it: a header, then one line per preset.
juce::String presetListText();

// One line for a bare call or a usage error.
juce::String usageLine();

// The --version line: the program's name and version.
juce::String versionLine();
} // namespace BrevinRender
