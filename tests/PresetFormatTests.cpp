// The factory presets as hosts find and load them in the built bundles: the LV2 presets through
// lilv into a running instance, each .vstpreset read as a VST3 host reads it and handed to the
// component. What the plug-in saves afterwards must be the preset's stored state, byte for byte.
#include "EngineTestSupport.h"
#include "FactoryPresets.h"
#include "PresetFiles.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#if BREVIN_TEST_LV2
#include <lilv/lilv.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop
#endif

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/common/memorystream.h"

using TestSupport::rawParam;

namespace
{
// Same order as the expected vector in expectTableValues, so index i names the same parameter in
// both: rate, depth, attack, release, shape, then on.
constexpr const char* kIds[] { "duckrate", "duckdepth", "duckattack", "duckrelease", "duckshape", "duckon" };

// The six values a saved processor state holds, read back through a processor of our own.
std::vector<float> valuesIn (const juce::MemoryBlock& processorState)
{
    // Each call builds its own processor, so values read back come from this state alone and
    // nothing from an earlier preset carries over.
    BrevinAudioProcessor p;
    p.setStateInformation (processorState.getData(), static_cast<int> (processorState.getSize()));
    std::vector<float> values;
    for (const auto* id : kIds)
        values.push_back (rawParam (p, id));
    return values;
}

void expectTableValues (const juce::MemoryBlock& processorState, const FactoryPresets::Preset& preset)
{
    // The table holds the rate as an int index and on as a bool; both become floats here (on as 1
    // or 0) so they compare with the raw parameter values within 1e-6.
    const std::vector<float> expected {
        static_cast<float> (preset.rate), preset.depth, preset.attack, preset.release, preset.shape,
        preset.on ? 1.0f : 0.0f
    };
    const auto values = valuesIn (processorState);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-6f) << preset.name << " " << kIds[i];
}
} // namespace

#if BREVIN_TEST_LV2
namespace
{
//==============================================================================
class UridMap
{
public:
    // The size()+1 argument is evaluated before emplace, so IDs count up from 1 in order of first
    // request and 0 is never handed out; emplace leaves an existing entry alone, so a repeated URI
    // gets back the ID it first received (first URI 1, second 2, the first again 1).
    LV2_URID map (const char* uri) { return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second; }
    // The handle is this, so the map must stay where it is for as long as the plug-in may call it;
    // the lambda captures nothing and so converts to the plain function pointer the struct needs.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };

private:
    std::map<std::string, LV2_URID> ids;
};

// A lilv host with the built bundle loaded and one running instance of the plug-in.
struct Lv2Host : ::testing::Test
{
    // Declared before the features, which point at urids.feature; the world is created here and
    // TearDown frees it whether or not SetUp got far.
    UridMap urids;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;

    // Members rather than locals because the options keep their addresses for the whole test.
    const int32_t blockSize = 512;
    const float sampleRate = 48000.0f;
    // Two slots are filled in SetUp; the zeroed entry after them ends the list for the plug-in.
    LV2_Options_Option options[4] {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    // Carries no data: it tells the plug-in that block lengths stay within the bounds given in the
    // options.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2 feature lists end with a null pointer.
    const LV2_Feature* features[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvNode* uri (const std::string& text) { return lilv_new_uri (world, text.c_str()); }

    void SetUp() override
    {
        // Mapped through the same map the plug-in gets, so these types and keys share IDs with
        // what the plug-in maps for itself.
        const auto intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        options[0] = LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0,       urids.map (LV2_BUF_SIZE__maxBlockLength),
                                          sizeof (int32_t),     intType, &blockSize };
        options[1] = LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0,         urids.map (LV2_PARAMETERS__sampleRate),
                                          sizeof (float),       floatType, &sampleRate };

        // lilv takes the bundle as a file URI of a directory, hence the trailing slash.
        LilvNode* bundle = uri (std::string ("file://") + BREVIN_LV2_BUNDLE + "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        LilvNode* pluginUri = uri (BREVIN_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        // An assertion in SetUp stops only SetUp; TearDown still runs, which is why it checks the
        // instance for null.
        ASSERT_NE (plugin, nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        ASSERT_NE (instance, nullptr);
        // Every test here saves through this interface, so a plug-in without it fails at setup.
        stateInterface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        ASSERT_NE (stateInterface, nullptr);
        // Activated before any restore or save; TearDown deactivates it before freeing.
        lilv_instance_activate (instance);
    }

    void TearDown() override
    {
        // SetUp may stop before instantiation, leaving this null.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    // The presets that lilv relates to the plug-in, by label.
    std::map<std::string, LilvNode*> presets()
    {
        // Nodes made here are freed here; the duplicated preset nodes in the result belong to the
        // caller, and both tests free them.
        LilvNode* presetClass = uri (LV2_PRESETS__Preset);
        LilvNode* label = uri (LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
        std::map<std::string, LilvNode*> found;
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            // Loads the preset's own data so its label is in the world; without it the label
            // lookup below can come back null.
            lilv_world_load_resource (world, preset);
            LilvNode* name = lilv_world_get (world, preset, label, nullptr);
            // A preset with no label is listed under the empty string.
            found[name != nullptr ? lilv_node_as_string (name) : ""] = lilv_node_duplicate (preset);
            lilv_node_free (name);
        }
        lilv_nodes_free (related);
        lilv_node_free (label);
        lilv_node_free (presetClass);
        return found;
    }

    // Takes ownership of state and frees it once applied. A null state fails the test but returns
    // only from here.
    void restore (LilvState* state)
    {
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);
    }

    // What the plug-in stores when a host saves it: its state string, decoded.
    juce::MemoryBlock saved()
    {
        struct Store
        {
            LV2_URID key;
            std::optional<std::string> text;
        } store { urids.map ((std::string (BREVIN_LV2_URI) + ":StateString").c_str()), {} };
        // Keeps only the value under that key and accepts every other. strnlen stops at the first
        // NUL inside size, so a terminator counted in the size is not copied into the text.
        const auto storeFn = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) {
            auto* s = static_cast<Store*> (h);
            if (key == s->key)
                s->text =
                    std::string (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            return LV2_STATE_SUCCESS;
        };
        EXPECT_EQ (stateInterface->save (lilv_instance_get_handle (instance), storeFn, &store, 0, features),
                   LV2_STATE_SUCCESS);
        juce::MemoryBlock block;
        // If the key was never stored the block stays empty, and the test records this extra
        // failure.
        EXPECT_TRUE (store.text.has_value());
        if (store.text)
        {
            // The text is the processor state in the base64 form that
            // MemoryBlock::toBase64Encoding writes, the same form the cut state below is made
            // from.
            EXPECT_TRUE (block.fromBase64Encoding (*store.text));
        }
        return block;
    }
};
} // namespace

// Comparing the sets catches both missing and extra presets before any is loaded.
TEST_F (Lv2Host, EveryPresetIsListedByNameAndLoadsItsValues)
{
    auto listed = presets();
    std::set<std::string> names, expected;
    for (const auto& entry : listed)
        names.insert (entry.first);
    for (const auto& preset : FactoryPresets::kBank)
        expected.insert (preset.name);
    EXPECT_EQ (names, expected);

    for (const auto& preset : FactoryPresets::kBank)
    {
        SCOPED_TRACE (preset.name);
        const auto found = listed.find (preset.name);
        ASSERT_NE (found, listed.end());
        // Built from what lilv read out of the bundle, just as a host loading the preset would;
        // restore frees it.
        restore (lilv_state_new_from_world (world, &urids.feature, found->second));

        const auto state = saved();
        expectTableValues (state, preset);
        // Byte-for-byte equality means the bundle's preset holds exactly the stored state and a
        // save does not re-encode it.
        EXPECT_EQ (state, PresetFiles::processorState (preset));
    }
    for (auto& entry : listed)
        lilv_node_free (entry.second);
}

// Presets that are not ours, written as another host or a damaged file would hand them over.
TEST_F (Lv2Host, ABadPresetLeavesTheLoadedOneInPlace)
{
    auto listed = presets();
    // at() throws if the preset is missing, which fails the test.
    restore (lilv_state_new_from_world (world, &urids.feature, listed.at ("Late Bloom")));
    for (auto& entry : listed)
        lilv_node_free (entry.second);
    // Every bad restore below must leave a save identical to this one.
    const auto before = saved();

    juce::MemoryBlock foreign;
    // A valid JUCE binary XML block, but with a root tag the plug-in does not use.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    // At 6 bits a character, dropping 40 characters removes 30 bytes from the end of the encoded
    // state.
    const auto cut = PresetFiles::processorState (FactoryPresets::kBank[0]).toBase64Encoding().dropLastCharacters (40);
    const juce::String values[] {
        "\"" + foreign.toBase64Encoding() + "\"", // a blob that is not ours
        "\"" + cut + "\"",                        // a state cut short
        "\"not a state at all\"",
        "\"12\"^^<http://www.w3.org/2001/XMLSchema#int>", // the right key, the wrong type
    };
    for (const auto& value : values)
    {
        SCOPED_TRACE (value.toStdString());
        // BREVIN_LV2_URI joins the literals at compile time; only the value is added at run time,
        // as the object of the state key.
        const auto ttl = "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                         "<urn:brevin:bad> a pset:Preset ;\n"
                         "  <http://lv2plug.in/ns/lv2core#appliesTo> <" BREVIN_LV2_URI "> ;\n"
                         "  state:state [ <" BREVIN_LV2_URI ":StateString> "
                         + value + " ] .\n";
        // Each string must parse into a state, or restore's null check fails the case.
        restore (lilv_state_new_from_string (world, &urids.feature, ttl.toRawUTF8()));
        EXPECT_EQ (saved(), before);
    }
}
#endif

//==============================================================================
namespace
{
using namespace Steinberg;

// A .vstpreset as a host reads it: the header's magic, version and class ID, then the chunk
// list the header points at, and the component state it lists. Nothing when the file is not a
// preset for this class or points outside itself.
std::optional<juce::MemoryBlock> readVstPreset (const juce::MemoryBlock& file, const std::string& classId)
{
    // Header as read here: "VST3" at 0, version 1 as a little-endian int at 4, the 32-character
    // class ID as text at 8, and the chunk list offset as a 64-bit value at 40, hence the 48-byte
    // minimum.
    const auto* data = static_cast<const char*> (file.getData());
    const auto size = static_cast<juce::int64> (file.getSize());
    if (size < 48 || std::memcmp (data, "VST3", 4) != 0 || juce::ByteOrder::littleEndianInt (data + 4) != 1
        || std::string (data + 8, 32) != classId)
        return {};
    // The list must start past the header and leave room for its "List" tag and 4-byte entry
    // count.
    const auto listOffset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (data + 40));
    if (listOffset < 48 || listOffset + 8 > size || std::memcmp (data + listOffset, "List", 4) != 0)
        return {};
    const auto count = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (data + listOffset + 4));
    // Entries are 20 bytes each (4-byte ID, 8-byte offset, 8-byte length); the loop stops at the
    // first entry that would run past the file, so a count larger than the file holds reads
    // nothing out of bounds. A list at 200 with two entries needs 248 bytes.
    for (juce::int64 i = 0; i < count && listOffset + 8 + (i + 1) * 20 <= size; ++i)
    {
        const char* entry = data + listOffset + 8 + i * 20;
        const auto offset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (entry + 4));
        const auto length = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (entry + 12));
        // The first "Comp" chunk that lies wholly between the header and the list is returned.
        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 48 && length >= 0 && offset + length <= listOffset)
            return juce::MemoryBlock (data + offset, static_cast<size_t> (length));
    }
    return {};
}

// The VST3 module and one initialised component, made by its factory as a host makes it.
struct Vst3Host : ::testing::Test
{
    Vst3Hosting::Vst3Plugin plugin;
    Vst::IComponent* component = nullptr;
    std::string classId;

    void SetUp() override
    {
        // Only the component is opened; the class ID is written as 32 characters plus a
        // terminator, hence 33.
        ASSERT_TRUE (plugin.open (BREVIN_VST3_BINARY, Vst3Hosting::Vst3Plugin::Parts::component));
        component = plugin.component;
        char text[33] {};
        FUID::fromTUID (plugin.classId).toString (text);
        classId = text;
    }

    tresult setState (const juce::MemoryBlock& data)
    {
        MemoryStream stream (const_cast<void*> (data.getData()), static_cast<TSize> (data.getSize()));
        return component->setState (&stream);
    }

    juce::MemoryBlock getState()
    {
        MemoryStream stream;
        EXPECT_EQ (component->getState (&stream), kResultOk);
        return { stream.getData(), static_cast<size_t> (stream.getSize()) };
    }
};

const juce::File kVst3Presets (BREVIN_VST3_PRESETS);
} // namespace

TEST_F (Vst3Host, EachPresetFileLoadsItsValuesAndSavesBackAsStored)
{
    // If the module's class differed from the one written into the files, readVstPreset would
    // refuse every preset.
    EXPECT_EQ (classId, PresetFiles::vst3ClassId().toStdString());
    // Searched without recursion; equal counts mean no file beyond the bank.
    EXPECT_EQ (kVst3Presets.findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(),
               static_cast<int> (FactoryPresets::kBank.size()));

    for (const auto& preset : FactoryPresets::kBank)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (kVst3Presets.getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (file));
        const auto stored = readVstPreset (file, classId);
        ASSERT_TRUE (stored.has_value());

        EXPECT_EQ (setState (*stored), kResultTrue);
        const auto state = getState();
        // Saving straight after the load must give back the stored chunk unchanged.
        EXPECT_EQ (state, *stored);
        expectTableValues (state, preset);
    }
}

TEST_F (Vst3Host, ABadPresetFileLeavesTheLoadedPresetInPlace)
{
    juce::MemoryBlock good;
    ASSERT_TRUE (kVst3Presets.getChildFile ("Snap Back.vstpreset").loadFileAsData (good));
    const auto goodState = readVstPreset (good, classId);
    ASSERT_TRUE (goodState.has_value());
    ASSERT_EQ (setState (*goodState), kResultTrue);
    const auto before = getState();

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    // Written by the same writer under a different class ID, so only the class comparison rejects
    // it.
    auto otherClass =
        PresetFiles::vstPresetFile ("ABCDEF019182FAEB4D72776200000000", PresetFiles::vst3ComponentState (foreign));
    const auto truncated = juce::MemoryBlock (good.getData(), good.getSize() - 60);

    // A host refuses these files: another class, a chunk list cut off.
    EXPECT_FALSE (readVstPreset (otherClass, classId).has_value());
    EXPECT_FALSE (readVstPreset (truncated, classId).has_value());

    // A careless host hands over what it has anyway: the whole file, the state it holds, the
    // state cut short, or a blob from elsewhere.
    const std::pair<const char*, juce::MemoryBlock> handed[] {
        { "truncated file", truncated },
        { "other class's file", otherClass },
        { "other class's state", PresetFiles::vst3ComponentState (foreign) },
        { "state cut short", juce::MemoryBlock (goodState->getData(), goodState->getSize() - 40) },
        { "state cut inside the blob", juce::MemoryBlock (goodState->getData(), 100) },
        { "not a state", juce::MemoryBlock ("VST3 preset? no", 15) },
    };
    for (const auto& [name, data] : handed)
    {
        // The result is not checked: what matters is that whatever setState does, the saved state
        // is as before.
        setState (data);
        EXPECT_EQ (getState(), before) << name;
    }
}
