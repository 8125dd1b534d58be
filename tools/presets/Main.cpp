// brevin-presets: writes the factory bank into the built plug-in bundles at build time.
//   brevin-presets --lv2 BUNDLE_DIR    presets.ttl, and the presets listed in manifest.ttl
//   brevin-presets --vst3 DIR          one NAME.vstpreset per preset, replacing any already there
#include "PresetFiles.h"

#include <iostream>

namespace
{
bool writeLv2 (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::cerr << "brevin-presets: no manifest.ttl in " << bundle.getFullPathName() << std::endl;
        return false;
    }
    return bundle.getChildFile ("presets.ttl").replaceWithText (PresetFiles::lv2PresetsTurtle (BREVIN_LV2_URI))
           && manifest.appendText ("\n" + PresetFiles::lv2ManifestEntries (BREVIN_LV2_URI));
}

bool writeVst3 (const juce::File& dir)
{
    if (! dir.createDirectory())
        return false;
    // A renamed or removed preset must not linger from an earlier build.
    for (const auto& old : dir.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    const auto classId = PresetFiles::vst3ClassId();
    for (const auto& preset : FactoryPresets::kBank)
    {
        const auto file = PresetFiles::vstPresetFile (
            classId, PresetFiles::vst3ComponentState (PresetFiles::processorState (preset)));
        if (! dir.getChildFile (juce::String (preset.name) + ".vstpreset")
                  .replaceWithData (file.getData(), file.getSize()))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 3 || (juce::String (argv[1]) != "--lv2" && juce::String (argv[1]) != "--vst3"))
    {
        std::cerr << "usage: brevin-presets --lv2 BUNDLE_DIR | --vst3 DIR" << std::endl;
        return 2;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const bool ok = juce::String (argv[1]) == "--lv2" ? writeLv2 (target) : writeVst3 (target);
    if (! ok)
    {
        std::cerr << "brevin-presets: cannot write the presets into " << target.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
