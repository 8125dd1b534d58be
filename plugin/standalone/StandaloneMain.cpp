// The Standalone app's entry point. --help and --version are answered here, before JUCE starts,
// so they open no window, touch no audio device and need no display; everything else goes on
// to JUCE's own standalone application.

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <string>

#if JUCE_WINDOWS
#include <windows.h>
#endif

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
constexpr int kExitUsage = 2;
#if JUCE_WINDOWS
constexpr const char* kSettingsFile = "%APPDATA%\\Brevin.settings";
#else
constexpr const char* kSettingsFile = "~/.config/Brevin.settings";
#endif

void printHelp()
{
    std::cout << "Brevin pulls the volume of its input down and back up once per cycle of a note value,\n"
              << "the pumping of side-chain compression with no side-chain input. This is the Brevin\n"
              << "plug-in as an application of its own.\n\n"
              << "Usage: brevin [--help | --version]\n\n"
              << "Without options it opens the Brevin window: the plug-in's editor, with an Options\n"
              << "button for the audio and MIDI devices. There is no host tempo, so the duck cycle\n"
              << "free-runs at 120 BPM.\n\n"
              << "Options:\n"
              << "  --help, -h          this text\n"
              << "  --version           the program's name and version\n\n"
              << "Exit status: 0 done, 2 unknown option, 1 anything else.\n\n"
              << "Files:\n"
              << "  " << kSettingsFile << "\n"
              << "                      the audio and MIDI device settings, which the next start\n"
              << "                      restores; it also keeps the plug-in's last state, but every\n"
              << "                      start begins from the default settings\n";
}

// Answers the command line when it has arguments; no app is started then.
int answerCommandLine (const juce::StringArray& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    {
        printHelp();
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version")
    {
        std::cout << "brevin (" << JucePlugin_Name << ") " << JucePlugin_VersionString << std::endl;
        return 0;
    }
    std::cerr << "brevin: "
              << (args.size() > 1 ? std::string ("one option at most") : "unknown option " + args[0].toStdString())
              << " (see brevin --help)" << std::endl;
    return kExitUsage;
}
} // namespace

#if JUCE_WINDOWS
// A GUI program on Windows: started from a console, it writes to that console only once attached
// to it, unless its output is already redirected to a file or a pipe.
int __stdcall WinMain (HINSTANCE, HINSTANCE, char*, int)
{
    const auto args = juce::JUCEApplicationBase::getCommandLineParameterArray();
    if (! args.isEmpty())
    {
        if (AttachConsole (ATTACH_PARENT_PROCESS))
        {
            FILE* ignored = nullptr;
            if (_fileno (stdout) < 0)
                freopen_s (&ignored, "CONOUT$", "w", stdout);
            if (_fileno (stderr) < 0)
                freopen_s (&ignored, "CONOUT$", "w", stderr);
        }
        return answerCommandLine (args);
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
#else
int main (int argc, char* argv[])
{
    if (argc > 1)
        return answerCommandLine (juce::StringArray (argv + 1, argc - 1));

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
#endif
