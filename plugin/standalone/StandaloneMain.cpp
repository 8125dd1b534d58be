// The Standalone app's entry point. --help and --version are answered here, before JUCE starts,
// so they open no window, touch no audio device and need no display; everything else goes on
// to JUCE's own standalone application.

#include <juce_events/juce_events.h>

#include <iostream>
#include <string>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
constexpr int kExitUsage = 2;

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
              << "  ~/.config/Brevin.settings\n"
              << "                      the audio and MIDI device settings, which the next start\n"
              << "                      restores; it also keeps the plug-in's last state, but every\n"
              << "                      start begins from the default settings\n";
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc > 1)
    {
        const std::string arg = argv[1];
        if (argc == 2 && (arg == "--help" || arg == "-h"))
        {
            printHelp();
            return 0;
        }
        if (argc == 2 && arg == "--version")
        {
            std::cout << "brevin (" << JucePlugin_Name << ") " << JucePlugin_VersionString << std::endl;
            return 0;
        }
        std::cerr << "brevin: " << (argc > 2 ? std::string ("one option at most") : "unknown option " + arg)
                  << " (see brevin --help)" << std::endl;
        return kExitUsage;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
