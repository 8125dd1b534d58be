/*
 * Builds the factory presets' files by running the plug-in's own processor. processorState applies
 * a preset to a fresh processor and captures its saved state. For VST3, vst3ComponentState wraps
 * that state and vstPresetFile puts it in a .vstpreset container under the ID from vst3ClassId.
 * For LV2, lv2PresetsTurtle writes each preset's port values and base64 state, and
 * lv2ManifestEntries lists the same URIs, both built by lv2PresetUri.
 */
#include "PresetFiles.h"

#include "PluginProcessor.h"

namespace PresetFiles
{
namespace
{
// The framework's VST3 wrapper marks its own data at the end of the component state with this.
constexpr const char* kWrapperDataMarker = "JUCEPrivateData";
// 48 bytes of header: the four-byte "VST3" tag, a four-byte version, the 32-character class ID and
// the eight-byte offset of the chunk list.
constexpr int kVstPresetVersion = 1;
constexpr int kVstPresetHeaderSize = 48;

juce::String turtleString (const juce::String& text)
{
    // Backslashes are escaped first, so the backslashes added for quotes and newlines are not
    // doubled; a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

void writeChunkId (juce::MemoryOutputStream& out, const char* id)
{
    // Writes exactly four characters and no terminator, as the chunk IDs need.
    out.write (id, 4);
}
} // namespace

juce::MemoryBlock processorState (const FactoryPresets::Preset& preset)
{
    // A fresh processor for each call, so no earlier preset's values carry into this state.
    BrevinAudioProcessor processor;
    FactoryPresets::apply (preset, processor.apvts);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());

    juce::MemoryOutputStream wrapperData;
    juce::ValueTree bypass (kWrapperDataMarker);
    bypass.setProperty ("Bypass", juce::var (false), nullptr);
    bypass.writeToStream (wrapperData);

    // The wrapper's block follows an eight-byte zero and is followed by its own size and then the
    // marker written as text, so a reader can find the block from the end of the stream.
    out.writeInt64 (0);
    out.write (wrapperData.getData(), wrapperData.getDataSize());
    out.writeInt64 (static_cast<juce::int64> (wrapperData.getDataSize()));
    out << kWrapperDataMarker;
    return out.getMemoryBlock();
}

juce::String vst3ClassId()
{
    // The framework's VST3 wrapper builds its component's ID from these four words (without
    // the VST2 replacement option, which this plug-in does not use).
    const juce::uint32 words[] { 0xABCDEF01u, 0x9182FAEBu, static_cast<juce::uint32> (JucePlugin_ManufacturerCode),
                                 static_cast<juce::uint32> (JucePlugin_PluginCode) };
    juce::String id;
    // Each word is cast to int64 so the hex text has no sign prefix, then padded to eight digits
    // and upper-cased; 0x1 gives "00000001" and 0xABCDEF01 gives "ABCDEF01", so four words make
    // the 32 digits that vstPresetFile expects.
    for (auto word : words)
        id << juce::String::toHexString (static_cast<juce::int64> (word)).paddedLeft ('0', 8).toUpperCase();
    return id;
}

juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert (classId.length() == 32);
    const auto componentSize = static_cast<juce::int64> (componentState.getSize());

    juce::MemoryOutputStream out;
    writeChunkId (out, "VST3");
    out.writeInt (kVstPresetVersion);
    // Writes the 32 characters without a terminator.
    out.write (classId.toRawUTF8(), 32);
    // The component state starts right after the header, so the chunk list starts at 48 plus its
    // size; a 1000-byte state puts the list at 1048.
    out.writeInt64 (kVstPresetHeaderSize + componentSize);
    out.write (componentState.getData(), componentState.getSize());

    writeChunkId (out, "List");
    // The list has one entry, the "Comp" chunk, with its offset (48) and its size.
    out.writeInt (1);
    writeChunkId (out, "Comp");
    out.writeInt64 (kVstPresetHeaderSize);
    out.writeInt64 (componentSize);
    return out.getMemoryBlock();
}

juce::String lv2PresetUri (const juce::String& pluginUri, const FactoryPresets::Preset& preset)
{
    return pluginUri + "/presets#" + FactoryPresets::slug (preset);
}

juce::String lv2PresetsTurtle (const juce::String& pluginUri)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const auto& preset : FactoryPresets::kBank)
    {
        ttl << "\n<" << lv2PresetUri (pluginUri, preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (preset.name) << " ;\n"
            << "\trdfs:comment " << turtleString (preset.use) << " ;\n";

        // The host sets the parameters' control ports from these, so its controls show the
        // preset's values; the state below carries the same values for the plug-in itself.
        BrevinAudioProcessor processor;
        FactoryPresets::apply (preset, processor.apvts);
        // Each parameter becomes one blank node; the first opens the lv2:port statement and the
        // rest are joined to it by commas.
        const auto& params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (params[i]);
            jassert (param != nullptr);
            // convertFrom0to1 turns the normalised value back into the parameter's plain value,
            // which is written with six decimals.
            ttl << (i == 0 ? "\tlv2:port [\n" : " , [\n") << "\t\tlv2:symbol \"" << param->getParameterID()
                << "\" ;\n\t\tpset:value " << juce::String (param->convertFrom0to1 (param->getValue()), 6) << "\n\t]";
        }
        ttl << " ;\n";

        // The plug-in's state interface keeps its state as one string under this key.
        const auto state = processorState (preset).toBase64Encoding();
        ttl << "\tstate:state [\n"
            << "\t\t<" << pluginUri << ":StateString> " << turtleString (state) << "\n"
            << "\t] .\n";
    }
    return ttl;
}

juce::String lv2ManifestEntries (const juce::String& pluginUri)
{
    juce::String ttl;
    // The URIs are written in full, so these entries need no prefix declarations.
    for (const auto& preset : FactoryPresets::kBank)
        ttl << "<" << lv2PresetUri (pluginUri, preset) << ">\n"
            << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
            << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
            << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n\n";
    return ttl;
}
} // namespace PresetFiles
