/*
 * Turns brevin-render's arguments into a CommandLine and writes the program's help, usage, version
 * and preset-list text. Every rejected value or combination goes through usageError, which throws
 * a Failure carrying kExitUsage, so parsing either returns complete settings or leaves by that
 * exception. parseCommandLine walks the arguments once, handing each value to its parser and
 * keeping the last value given for a setting. It then checks the combinations that no single
 * option can check. Help, version and preset listing return before those checks, so they work
 * without any files or tempo.
 */
#include "CommandLine.h"

#include "DuckEngine.h"
#include "FactoryPresets.h"
#include "FloatCompare.h"
#include "ParameterValues.h"

namespace BrevinRender
{
namespace
{
// Every bad argument ends here; the exception carries kExitUsage so the caller can exit with the
// usage status.
[[noreturn]] void usageError (const juce::String& message)
{
    throw Failure (kExitUsage, message);
}

double parseBpm (const juce::String& text)
{
    const auto bpm = parseNumber (text.trim());
    // Both ends of the range are accepted; a text that is not a number fails the same way as one
    // out of range.
    if (! bpm || *bpm < kMinBpm || *bpm > kMaxBpm)
        usageError ("--bpm " + text.quoted() + ": the tempo must be a number from " + juce::String (kMinBpm, 0) + " to "
                    + juce::String (kMaxBpm, 0));
    return *bpm;
}

int parseBlockSize (const juce::String& text)
{
    const auto size = parseNumber (text.trim());
    // The value must equal its own floor, so 64.5 is rejected; the range is checked before the
    // cast, so the int conversion cannot overflow.
    if (! size || ! FloatCompare::exactlyEqual (*size, std::floor (*size)) || *size < 1.0 || *size > kMaxBlockSize)
        usageError ("--block " + text.quoted() + ": the block size must be a whole number from 1 to "
                    + juce::String (kMaxBlockSize));
    return static_cast<int> (*size);
}

double parseStartBeats (const juce::String& text)
{
    const auto beats = parseNumber (text.trim());
    // Any number is accepted, negative ones included, as the help text allows.
    if (! beats)
        usageError ("--start-beats " + text.quoted() + ": not a number of quarter notes");
    return *beats;
}

const FactoryPresets::Preset* parsePreset (const juce::String& text)
{
    if (const auto* preset = FactoryPresets::find (text))
        return preset;
    // usageError never returns, so no return statement is needed after it.
    usageError ("--preset " + text.quoted() + ": no such preset; the presets are " + FactoryPresets::listOfNames());
}

// Options that take a value, besides the parameter options.
const juce::StringArray kValueOptions {
    "--bpm", "--start", "--start-beats", "--block", "--state", "--preset", "--plot"
};
} // namespace

double parseBarBeatTick (const juce::String& text)
{
    const auto fields = juce::StringArray::fromTokens (text.trim(), ".", "");
    // Calls usageError, which throws, so the code after each bad() is reached only when the check
    // passed.
    const auto bad = [&text] {
        usageError ("--start " + text.quoted() + ": give bar.beat.tick, with bar 1 or later, beat 1 to "
                    + juce::String (kBeatsPerBar) + " and tick 0 to " + juce::String (kTicksPerBeat - 1)
                    + " (e.g. 1.1.0)");
    };

    if (fields.size() != 3)
        bad();
    int values[3] {};
    for (int i = 0; i < 3; ++i)
    {
        // Digits only, so signs and empty fields such as "1..0" are rejected; at most nine digits
        // keeps getIntValue within int, since 999999999 is below 2^31.
        if (fields[i].isEmpty() || ! fields[i].containsOnly ("0123456789") || fields[i].length() > 9)
            bad();
        values[i] = fields[i].getIntValue();
    }
    const int bar = values[0], beat = values[1], tick = values[2];
    if (bar < 1 || beat < 1 || beat > kBeatsPerBar || tick >= kTicksPerBeat)
        bad();

    // Counts quarter notes from 1.1.0: "1.1.0" gives 0, and "9.3.480" gives 8 * kBeatsPerBar + 2 +
    // 480 / kTicksPerBeat.
    return static_cast<double> (bar - 1) * kBeatsPerBar + (beat - 1) + static_cast<double> (tick) / kTicksPerBeat;
}

CommandLine parseCommandLine (const juce::StringArray& args)
{
    CommandLine result;
    auto& settings = result.settings;
    juce::StringArray positional;
    bool haveBpm = false, haveStart = false, haveStartBeats = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;
        bool hasInlineValue = false;

        // Only "--" options are split, and only at the first '=', so a value may itself hold '='
        // and a file name containing '=' stays positional.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // A parameter option always takes a value, like the options in kValueOptions.
        const auto* parameterOption = findParameterOption (arg);
        const bool takesValue = parameterOption != nullptr || kValueOptions.contains (arg);

        if (takesValue && ! hasInlineValue)
        {
            // A following option means the value was left out; a negative number is a value.
            if (i + 1 >= args.size() || args[i + 1].startsWith ("--") || args[i + 1].isEmpty())
                usageError (arg + " needs a value");
            value = args[++i];
        }
        else if (! takesValue && hasInlineValue)
        {
            // A flag given as --flag=value is rejected rather than silently ignoring the value.
            usageError (arg + " takes no value");
        }

        if (arg == "--help" || arg == "-h")
            result.showHelp = true;
        else if (arg == "--list-presets")
            result.listPresets = true;
        else if (arg == "--version")
            result.showVersion = true;
        else if (parameterOption != nullptr)
            settings.parameters.push_back ({ parameterOption, value });
        else if (arg == "--bpm")
        {
            // A repeated --bpm, --block, --state, --preset or --plot overwrites the earlier value,
            // so the last one given counts.
            settings.bpm = parseBpm (value);
            haveBpm = true;
        }
        else if (arg == "--start")
        {
            // --start and --start-beats set the same position; giving both is rejected only after
            // the loop.
            settings.startPpq = parseBarBeatTick (value);
            haveStart = true;
        }
        else if (arg == "--start-beats")
        {
            settings.startPpq = parseStartBeats (value);
            haveStartBeats = true;
        }
        else if (arg == "--block")
            settings.blockSize = parseBlockSize (value);
        else if (arg == "--state")
            settings.state = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--preset")
            settings.preset = parsePreset (value);
        else if (arg == "--plot")
            settings.plot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--off")
            settings.effectOff = true;
        else if (arg == "--stopped")
            settings.stopped = true;
        else if (arg == "--float")
            settings.floatOutput = true;
        else if (arg == "--light")
            settings.lightPlot = true;
        else if (arg == "--quiet")
            settings.quiet = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            usageError ("unknown option " + arg + " (see --help)");
        else
            positional.add (arg);
    }

    // Returning before the checks below lets --help, --version and --list-presets run without
    // files or a tempo.
    if (result.showHelp || result.showVersion || result.listPresets)
        return result;

    if (positional.size() != 2)
        usageError (positional.size() < 2 ? "give an input and an output file"
                                          : "too many files: " + positional.joinIntoString (" "));
    if (! haveBpm)
        usageError ("--bpm is required: the tempo from " + juce::String (kMinBpm, 0) + " to "
                    + juce::String (kMaxBpm, 0));
    // A state file and a preset would both set the starting values, so only one is allowed.
    if (settings.state && settings.preset != nullptr)
        usageError ("give either --state or --preset, not both");
    if (haveStart && haveStartBeats)
        usageError ("give either --start or --start-beats, not both");
    if (settings.lightPlot && ! settings.plot)
        usageError ("--light only applies to --plot");
    // The stopped transport free-runs from the start of the file, so a start position would have
    // no effect.
    if (settings.stopped && (haveStart || haveStartBeats))
        usageError ("a stopped transport has no position: leave out --start with --stopped");

    // Relative paths are resolved against the working directory, as the --state and --plot paths
    // are.
    settings.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    settings.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return result;
}

juce::String presetListText()
{
    // The header and the rows use the same widths, so the columns line up while every value fits
    // its width.
    const auto column = [] (const juce::String& text, int width) { return text.paddedRight (' ', width); };

    juce::String text;
    text << column ("NAME", 19) << column ("RATE", 6) << column ("DEPTH", 7) << column ("ATTACK", 8)
         << column ("RELEASE", 9) << column ("SHAPE", 7) << "USE\n";
    for (const auto& p : FactoryPresets::kBank)
        text << column (p.name, 19) << column (DuckEngine::kRateNames[p.rate], 6)
             << column (formatNumber (p.depth * 100.0) + "%", 7) << column (formatNumber (p.attack) + "%", 8)
             << column (formatNumber (p.release) + "%", 9) << column (formatNumber (p.shape), 7)
             << (p.on ? "" : "(off) ") << p.use << "\n";
    return text;
}

juce::String usageLine()
{
    return "usage: brevin-render IN OUT.wav --bpm TEMPO [options]  (brevin-render --help for more)";
}

juce::String versionLine()
{
    return juce::String ("brevin-render (Brevin) ") + JucePlugin_VersionString;
}

juce::String helpText (const juce::AudioProcessorValueTreeState& parameters)
{
    // Only called with parameter options, since both the option's entry and its parameter are
    // dereferenced without a check; the default is shown through the parameter's own text for its
    // default value.
    const auto accepted = [&parameters] (const char* option) {
        const auto* entry = findParameterOption (option);
        const auto* parameter = parameters.getParameter (entry->parameterId);
        return describeAcceptedValues (*parameter, entry->percent) + ", default "
               + parameter->getText (parameter->getDefaultValue(), 0);
    };

    juce::String text;
    text << "brevin-render: renders an audio file through Brevin's ducking engine, as a host would\n"
         << "playing it from a position at a constant tempo.\n\n"
         << "Usage: brevin-render IN OUT.wav --bpm TEMPO [options]\n\n"
         << "IN is a WAV, AIFF, FLAC or Ogg Vorbis file, mono or stereo, at any sample rate. OUT is\n"
         << "written as WAV at the input's rate and channel count, through a temporary file, so an\n"
         << "existing OUT is replaced only by a complete render.\n\n"
         << "Transport:\n"
         << "  --bpm TEMPO         tempo in beats per minute, " << juce::String (kMinBpm, 0) << " to "
         << juce::String (kMaxBpm, 0) << " (required)\n"
         << "                      e.g. --bpm 124\n"
         << "  --start BAR.BEAT.TICK\n"
         << "                      host position of the first sample, in 4/4 bars, beats 1 to " << kBeatsPerBar
         << " and\n"
         << "                      ticks of 1/" << kTicksPerBeat << " beat; default 1.1.0  e.g. --start 9.3.480\n"
         << "  --start-beats Q     the same in quarter notes from 1.1.0, may be negative\n"
         << "                      e.g. --start-beats 2.5\n"
         << "  --stopped           the transport is stopped: the cycle free-runs at the tempo\n"
         << "                      from the start of the file instead of following the beat grid\n"
         << "  --block N           samples per block handed to the engine, 1 to " << kMaxBlockSize << "; default 512\n"
         << "                      e.g. --block 64\n\n"
         << "Parameters (the plug-in's own texts or plain numbers; values snap to the parameter's\n"
         << "step as they would from a host):\n"
         << "  --state FILE        load a state saved by the plug-in (the bytes a host keeps) first;\n"
         << "                      the options below then override it  e.g. --state verse.brevin\n"
         << "  --preset NAME       start from a factory preset instead (any case); the options\n"
         << "                      below then override it  e.g. --preset \"late bloom\"\n"
         << "  --list-presets      print the factory presets and their values, and exit\n"
         << "  --rate NOTE         cycle length: " << accepted ("--rate") << "  e.g. --rate 1/8\n"
         << "  --depth D           how far the gain falls: " << accepted ("--depth") << "\n"
         << "                      e.g. --depth 80%\n"
         << "  --attack A          fall time in % of the cycle: " << accepted ("--attack") << "\n"
         << "                      e.g. --attack 2\n"
         << "  --release R         recovery time in % of the cycle: " << accepted ("--release") << "\n"
         << "                      e.g. --release 45%\n"
         << "  --shape S           bend of the recovery: " << accepted ("--shape") << "\n"
         << "                      e.g. --shape -0.4\n"
         << "  --off               switch the effect off (the audio passes unchanged)\n\n"
         << "Output:\n"
         << "  --float             write 32-bit float WAV instead of 24-bit\n"
         << "  --plot FILE.png     also draw one cycle as the plug-in shows it: the gain curve over\n"
         << "                      the rendered audio's levels, at 2x  e.g. --plot cycle.png\n"
         << "  --light             draw the plot in the light theme instead of the dark one\n"
         << "  --quiet             no progress bar and no summary line\n"
         << "  --help, -h          this text\n"
         << "  --version           the program's name and version\n\n"
         << "Options also take the form --name=value.\n\n"
         << "Exit status: 0 done, 2 bad command line or value, 3 unreadable or unsupported input or\n"
         << "state, 4 output or plot cannot be written, 1 anything else.\n\n"
         << "Examples:\n"
         << "  $ brevin-render loop.wav loop-pumped.wav --bpm 124 --rate 1/8 --depth 80%\n"
         << "  $ brevin-render mix.flac mix-pumped.wav --bpm 97.5 --start 9.3.480 --plot cycle.png\n";
    // The accepted values and defaults are read from the parameters passed in, so the help follows
    // their ranges and texts.
    return text;
}
} // namespace BrevinRender
