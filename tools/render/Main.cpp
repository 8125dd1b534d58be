/*
 * Entry point of the render tool: it turns argv into strings, runs the command and maps a thrown
 * Failure to its message and exit code, and any other std::exception to the internal exit code.
 * run tries version, help and the preset list first and otherwise renders one file. A progress bar
 * appears on stderr only for a terminal, and a summary line goes to stdout unless quiet.
 */
#include "CommandLine.h"
#include "PluginProcessor.h"
#include "Renderer.h"

#include <iostream>
#include <unistd.h>

namespace
{
// Files shorter than this finish before a progress bar would say anything.
constexpr double kProgressMinSeconds = 5.0;
constexpr int kProgressWidth = 40;

void printError (const juce::String& message)
{
    std::cerr << "brevin-render: " << message << std::endl;
}

// A bar on stderr, redrawn in place when the whole percentage changes.
class ProgressBar
{
public:
    void update (double secondsDone, double secondsTotal)
    {
        // Files of 5 seconds or less never draw a bar, so shown stays -1 and finish prints
        // nothing.
        if (secondsTotal <= kProgressMinSeconds)
            return;
        // The percentage truncates; e.g. 37.9% is shown as 37 and fills 37 * 40 / 100 = 14 of the
        // 40 cells.
        const int percent = static_cast<int> (secondsDone / secondsTotal * 100.0);
        if (percent == shown)
            return;
        shown = percent;
        const int filled = percent * kProgressWidth / 100;
        std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (kProgressWidth - filled), '.') << "] " << percent << "%"
                  << std::flush;
    }

    // Ends the bar's line, also when a failure cuts the render short.
    ~ProgressBar() { finish(); }

    void finish()
    {
        // shown is -1 until something is drawn; resetting it keeps the destructor from printing a
        // second newline after an explicit finish.
        if (shown >= 0)
            std::cerr << std::endl;
        shown = -1;
    }

private:
    int shown = -1;
};

int run (const juce::StringArray& args)
{
    using namespace BrevinRender;

    if (args.isEmpty())
    {
        printError (usageLine());
        return kExitUsage;
    }

    const auto commandLine = parseCommandLine (args);
    // When both --help and --version are given, the help text wins.
    if (commandLine.showVersion && ! commandLine.showHelp)
    {
        std::cout << versionLine() << std::endl;
        return kExitOk;
    }
    if (commandLine.showHelp)
    {
        // Help needs a live processor because the parameter ranges and choices are read from its
        // parameter tree.
        BrevinAudioProcessor processor;
        std::cout << helpText (processor.apvts);
        return kExitOk;
    }
    if (commandLine.listPresets)
    {
        std::cout << presetListText();
        return kExitOk;
    }

    const auto& settings = commandLine.settings;
    ProgressBar bar;
    ProgressCallback progress;
    // Redrawing with carriage returns only makes sense on a terminal, so a redirected stderr gets
    // no bar.
    if (! settings.quiet && isatty (STDERR_FILENO) != 0)
        progress = [&bar] (double done, double total) { bar.update (done, total); };

    const auto summary = renderFile (settings, progress);
    // Ends the bar's line before the summary goes to stdout, so both do not share one terminal
    // line.
    bar.finish();
    if (! settings.quiet)
        std::cout << describe (summary) << std::endl;
    return kExitOk;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree and the duck view use JUCE's message machinery, never a display.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const BrevinRender::Failure& failure)
    {
        printError (juce::String::fromUTF8 (failure.what()));
        return failure.code;
    }
    catch (const std::exception& e)
    {
        printError (juce::String::fromUTF8 (e.what()));
        return BrevinRender::kExitInternal;
    }
}
