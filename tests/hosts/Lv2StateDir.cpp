// Writes an LV2 state directory holding the plug-in's state with the given parameter values: what
// `jalv -l DIR` loads, and a preset bundle labelled "Brevin host test" when DIR is on LV2_PATH.
// jalv's console build queues `-c` values for patch:Parameter properties to a UI that it does not
// have, and Ardour's Lua API sets only control ports, so a state is how the values get in.
//
// Usage: BrevinLv2State DIR [duckrate=I] [duckdepth=D] [duckattack=A] [duckrelease=R]
//                           [duckshape=S] [duckon=0|1]
//        BrevinLv2State --read STATE.ttl
// The second form prints the parameters held by a state a host saved, one PARAMETER=VALUE a line.

#include "PluginProcessor.h"

#include <cstdio>

namespace
{
// The wrapper's state is one string property; a host may write it as a plain or a long literal.
int printSavedState (const juce::File& ttl)
{
    const auto text = ttl.loadFileAsString();
    const auto afterKey = text.fromFirstOccurrenceOf (":StateString>", false, false).trimStart();
    const auto quotes = afterKey.startsWith ("\"\"\"") ? juce::String ("\"\"\"") : juce::String ("\"");
    const auto encoded =
        afterKey.fromFirstOccurrenceOf (quotes, false, false).upToFirstOccurrenceOf (quotes, false, false).trim();

    juce::MemoryBlock state;
    BrevinAudioProcessor processor;
    if (encoded.isEmpty() || ! state.fromBase64Encoding (encoded))
    {
        std::fprintf (stderr, "BrevinLv2State: no plug-in state in %s\n", ttl.getFullPathName().toRawUTF8());
        return 1;
    }
    processor.setStateInformation (state.getData(), (int) state.getSize());
    for (auto* p : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            std::printf ("%s=%.9g\n", param->getParameterID().toRawUTF8(), param->convertFrom0to1 (param->getValue()));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (juce::String (argv[1]) == "--read" && argc != 3))
    {
        std::fprintf (stderr, "usage: BrevinLv2State DIR [PARAMETER=VALUE]... | BrevinLv2State --read STATE.ttl\n");
        return 2;
    }
    if (juce::String (argv[1]) == "--read")
        return printSavedState (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    BrevinAudioProcessor processor;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto* param = processor.apvts.getParameter (arg.upToFirstOccurrenceOf ("=", false, false));
        if (param == nullptr || ! arg.contains ("="))
        {
            std::fprintf (stderr, "BrevinLv2State: no parameter in %s\n", argv[i]);
            return 2;
        }
        param->setValueNotifyingHost (
            param->convertTo0to1 (arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The same property and encoding as the LV2 wrapper's state:interface uses.
    const juce::String uri = BREVIN_LV2_URI;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool written =
        dir.createDirectory()
        && dir.getChildFile ("manifest.ttl")
               .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                                 "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                                 + uri
                                 + "> ;\n"
                                   "\trdfs:label \"Brevin host test\" ;\n\trdfs:seeAlso <state.ttl> .\n")
        && dir.getChildFile ("state.ttl")
               .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                                 "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                                 + uri
                                 + "> ;\n"
                                   "\trdfs:label \"Brevin host test\" ;\n"
                                   "\tstate:state [\n\t\t<"
                                 + uri + ":StateString> \"" + state.toBase64Encoding() + "\"\n\t] .\n");
    if (! written)
    {
        std::fprintf (stderr, "BrevinLv2State: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
