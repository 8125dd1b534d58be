#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace BrevinRender
{
// Exit codes, as documented in --help.
enum ExitCode
{
    kExitOk = 0,
    kExitInternal = 1,
    kExitUsage = 2,
    kExitInput = 3,
    kExitOutput = 4
};

// A failure that ends the program with one line on stderr and the given exit code.
class Failure : public std::runtime_error
{
public:
    Failure (ExitCode codeToUse, const juce::String& message)
        : std::runtime_error (message.toStdString()), code (codeToUse)
    {
    }

    ExitCode code;
};

struct ParameterOption;
} // namespace BrevinRender

namespace FactoryPresets
{
struct Preset;
}

namespace BrevinRender
{

// A parameter set from the command line: the option that names it and the text exactly as
// the user typed it.
struct ParameterSetting
{
    const ParameterOption* option;
    juce::String text;
};

// Everything one render needs, as given on the command line.
struct RenderSettings
{
    juce::File input;
    juce::File output;
    double bpm = 120.0;
    double startPpq = 0.0; // quarter notes from bar 1, beat 1
    bool stopped = false;  // transport stopped: the cycle free-runs
    int blockSize = 512;
    bool floatOutput = false;
    std::optional<juce::File> state;
    const FactoryPresets::Preset* preset = nullptr; // the starting point instead of a state
    std::vector<ParameterSetting> parameters;       // applied in order, after the state
    bool effectOff = false;
    std::optional<juce::File> plot;
    bool lightPlot = false;
    bool quiet = false;
};
} // namespace BrevinRender
