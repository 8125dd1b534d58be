// Writes an LV2 state directory (what `jalv -l DIR` loads) holding the plug-in's state with the
// given parameter values. jalv's console build queues `-c` values for patch:Parameter properties
// to a UI that it does not have, so they never reach the plug-in; a state reaches it.
//
// Usage: BrevinLv2State DIR [duckrate=I] [duckdepth=D] [duckattack=A] [duckrelease=R]
//                           [duckshape=S] [duckon=0|1]

#include "PluginProcessor.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: BrevinLv2State DIR [PARAMETER=VALUE]...\n");
        return 2;
    }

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
        param->setValueNotifyingHost (param->convertTo0to1 (arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The same property and encoding as the LV2 wrapper's state:interface uses.
    const juce::String uri = BREVIN_LV2_URI;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool written
        = dir.createDirectory()
          && dir.getChildFile ("manifest.ttl")
                 .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                                   "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n"
                                   "\trdfs:seeAlso <state.ttl> .\n")
          && dir.getChildFile ("state.ttl")
                 .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                                   "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n"
                                   "\tstate:state [\n\t\t<" + uri + ":StateString> \"" + state.toBase64Encoding()
                                   + "\"\n\t] .\n");
    if (! written)
    {
        std::fprintf (stderr, "BrevinLv2State: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
