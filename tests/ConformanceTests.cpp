/*
 * Checks the built plug-in bundles the way format validators and hosts see them, with no host
 * running. The LV2 part is compiled only when BREVIN_TEST_LV2 is set. It reads the shared object's
 * exported symbols through nm, scans the Turtle files' text with regexes, and loads the bundle
 * into a lilv world in Lv2Fixture to read ports, ranges, units and properties. The VST3 part opens
 * the binary through Vst3Plugin or Vst3Module and queries the factory, the controller's program
 * lists and a two-step state load watched by RecordingHandler. Each bundle path is fixed once at
 * static initialisation, from an environment variable when one is set.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#if BREVIN_TEST_LV2
#include <lilv/lilv.h>
#endif

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"

#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "PresetFiles.h"
#include "Vst3Plugin.h"

// What the plug-in formats' validators check, asked of the bundles that the build produced, or
// of those a package installs when BREVIN_LV2_BUNDLE and BREVIN_VST3_BINARY name them.

namespace
{
// Returns the variable's value when it is set and non-empty, otherwise the path compiled in, so an
// empty variable falls back to the built bundle just as an unset one does.
const char* bundlePath (const char* variable, const char* built)
{
    const char* named = std::getenv (variable);
    return named != nullptr && *named != '\0' ? named : built;
}

// Evaluated during static initialisation, so the variable must be set before the test binary
// starts; setting it later has no effect.
const char* const kVst3Binary = bundlePath ("BREVIN_VST3_BINARY", BREVIN_VST3_BINARY);
} // namespace

#if BREVIN_TEST_LV2
namespace
{
// Resolved once at start-up like kVst3Binary; every LV2 test reads this one directory.
const juce::File kLv2Bundle (bundlePath ("BREVIN_LV2_BUNDLE", BREVIN_LV2_BUNDLE));
constexpr const char* kLv2Uri = "https://marrowby.audio/plugins/brevin";
constexpr const char* kLv2CoreBundle = "/usr/lib/lv2/core.lv2";

// The dynamic symbols that a shared object defines, as `nm -D --defined-only` lists them.
std::set<std::string> exportedSymbols (const juce::File& library)
{
    juce::ChildProcess nm;
    // A failed start is only an EXPECT, so the function goes on and returns whatever names it can
    // parse from the output.
    EXPECT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", library.getFullPathName() }));
    const auto listing = nm.readAllProcessOutput();
    // The listing is streamed into the failure message, so a bad exit shows nm's own output.
    EXPECT_EQ (nm.getExitCode(), 0u) << listing;

    std::set<std::string> names;
    // Each defined-symbol line holds address, type and name as whitespace-separated fields, and
    // the third is kept. A line of the form "<address> T lv2_descriptor" yields lv2_descriptor;
    // lines with fewer than three fields, such as blank ones, are skipped.
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (const auto fields = juce::StringArray::fromTokens (line, false); fields.size() >= 3)
            names.insert (fields[2].toStdString());
    return names;
}

// Lets World own the lilv world so it is freed at the end of each test, after the nodes that test
// bodies create as locals.
struct LilvWorldDeleter
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};

struct LilvNodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};

using World = std::unique_ptr<LilvWorld, LilvWorldDeleter>;
using Node = std::unique_ptr<LilvNode, LilvNodeDeleter>;

// A lilv world that knows only the built bundle, as a host sees it after a scan.
struct Lv2Fixture : ::testing::Test
{
    // Every node made by uri(), get() and the tests comes from this world, so it has to outlive
    // them.
    World world { lilv_world_new() };
    // Borrowed from the world's plugin collection and never freed here; it stays null if the
    // lookup in SetUp fails.
    const LilvPlugin* plugin = nullptr;

    // Wraps lilv_new_uri in an owning Node, so each temporary URI is freed when it leaves scope.
    Node uri (const char* s) { return Node (lilv_new_uri (world.get(), s)); }

    void loadBundle (const juce::File& dir)
    {
        // lilv expects a bundle URI to name a directory, hence the trailing slash appended to the
        // path.
        Node bundle (lilv_new_file_uri (world.get(), nullptr, (dir.getFullPathName() + "/").toRawUTF8()));
        lilv_world_load_bundle (world.get(), bundle.get());
    }

    void SetUp() override
    {
        // LV2's core bundle defines the plug-in classes.
        loadBundle (juce::File (kLv2CoreBundle));
        loadBundle (kLv2Bundle);
        lilv_world_load_specifications (world.get());
        lilv_world_load_plugin_classes (world.get());

        auto pluginUri = uri (kLv2Uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
        // A failed ASSERT in SetUp skips the test body, so plugin is never null inside the tests;
        // the message names the bundle directory that was searched.
        ASSERT_NE (plugin, nullptr) << kLv2Bundle.getFullPathName();
        ASSERT_TRUE (lilv_plugin_verify (plugin));
    }

    // Returns the first object of the subject–predicate pair as an owned node, or an empty Node
    // when the world holds no such statement.
    Node get (const LilvNode* subject, const char* predicate)
    {
        auto p = uri (predicate);
        return Node (lilv_world_get (world.get(), subject, p.get(), nullptr));
    }
};

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
// Builds a full lv2core URI from a term: "InputPort" becomes the core namespace followed by
// InputPort.
std::string lv2 (const char* term)
{
    return std::string (kLv2) + term;
}
} // namespace

TEST (Lv2Bundle, BinaryExportsOnlyTheDescriptors)
{
    const auto symbols = exportedSymbols (kLv2Bundle.getChildFile ("libBrevin.so"));
    // Any extra exported symbol breaks the set comparison; the two names are the LV2 plug-in and
    // UI entry points.
    EXPECT_EQ (symbols, (std::set<std::string> { "lv2_descriptor", "lv2ui_descriptor" }));
}

TEST (Lv2Bundle, EveryRangeAndDefaultIsAFloatLiteral)
{
    // Captures the token after each lv2:minimum, lv2:maximum or lv2:default, up to whitespace, ';'
    // or ']', so "lv2:default 0.8 ;" yields "0.8".
    const std::regex statement (R"(lv2:(minimum|maximum|default)\s+([^\s;\]]+))");
    // A decimal point is required, so an integer token such as "1" fails, while ".5", "-1.0" and
    // "2.0e3" pass.
    const std::regex floatLiteral (R"([-+]?[0-9]*\.[0-9]+([eE][-+]?[0-9]+)?)");
    int checked = 0;
    // Only the bundle's top-level .ttl files are scanned; subdirectories are not searched.
    for (const auto& ttl : kLv2Bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString().toStdString();
        // checked counts every match, failing or passing, so the lower bound below proves the
        // regex found the statements at all.
        for (std::sregex_iterator it (text.begin(), text.end(), statement), end; it != end; ++it, ++checked)
            EXPECT_TRUE (std::regex_match ((*it)[2].str(), floatLiteral))
                << ttl.getFileName() << ": " << (*it)[0].str();
    }
    // Six parameters and two control ports, each with a minimum, a maximum and a default.
    EXPECT_GE (checked, 24);
}

TEST_F (Lv2Fixture, PluginHasAClassALicenceAndItsMaker)
{
    const auto* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    // The class must be lv2core's DynamicsPlugin; the licence below must be a URI resource, not a
    // literal.
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), lv2 ("DynamicsPlugin").c_str());

    const auto licence = get (lilv_plugin_get_uri (plugin), "http://usefulinc.com/ns/doap#license");
    ASSERT_NE (licence, nullptr);
    EXPECT_TRUE (lilv_node_is_uri (licence.get()));

    // lilv returns new nodes for the author fields, and the lambda takes ownership so each is
    // freed. A failed ASSERT inside it returns from the lambda only, so the other checks still
    // run.
    const auto check = [] (LilvNode* node, const char* expected) {
        const Node owned (node);
        ASSERT_NE (owned, nullptr) << expected;
        EXPECT_STREQ (lilv_node_as_string (owned.get()), expected);
    };
    check (lilv_plugin_get_author_name (plugin), "Marrowby Audio");
    check (lilv_plugin_get_author_email (plugin), "mailto:plugins@marrowby.audio");
    check (lilv_plugin_get_author_homepage (plugin), "https://marrowby.audio");
}

TEST_F (Lv2Fixture, SixParametersAreInputControlPortsNamedByTheirIds)
{
    struct Expected
    {
        const char* name;
        float minimum, maximum, defaultValue;
        const char* unit; // units: term, or empty
    };
    // Keyed by port symbol, which is the parameter ID; each entry holds the port name, range,
    // default and units term.
    const std::map<std::string, Expected> expected {
        { "duckrate", { "Rate", 0.0f, 4.0f, 2.0f, "" } },
        { "duckdepth", { "Depth", 0.0f, 1.0f, 0.8f, "coef" } },
        { "duckattack", { "Attack", 0.5f, 20.0f, 2.0f, "pc" } },
        { "duckrelease", { "Release", 5.0f, 95.0f, 45.0f, "pc" } },
        { "duckshape", { "Shape", -1.0f, 1.0f, -0.4f, "" } },
        { "duckon", { "On/Off", 0.0f, 1.0f, 1.0f, "" } },
    };

    auto input = uri (lv2 ("InputPort").c_str());
    auto control = uri (lv2 ("ControlPort").c_str());
    auto unitProperty = uri ("http://lv2plug.in/ns/extensions/units#unit");
    for (const auto& [symbol, e] : expected)
    {
        SCOPED_TRACE (symbol);
        // Port lookup takes a string node, so the symbol is wrapped and freed with each iteration.
        Node symbolNode (lilv_new_string (world.get(), symbol.c_str()));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode.get());
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, input.get()));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, control.get()));

        const Node name (lilv_port_get_name (plugin, port));
        EXPECT_STREQ (lilv_node_as_string (name.get()), e.name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv_port_get_range hands back new nodes, or null for a missing bound. owned frees them
        // at the end of the iteration, while values keeps raw pointers for the checks.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        const Node owned[] { Node (def), Node (min), Node (max) };
        const std::pair<const LilvNode*, float> values[] { { def, e.defaultValue },
                                                           { min, e.minimum },
                                                           { max, e.maximum } };
        for (const auto& [node, value] : values)
        {
            ASSERT_NE (node, nullptr);
            // lilv_node_is_float is false for an integer literal, so this repeats the Turtle text
            // check through lilv's parser.
            EXPECT_TRUE (lilv_node_is_float (node));
            EXPECT_FLOAT_EQ (lilv_node_as_float (node), value);
        }

        // A port without units:unit gives null or an empty collection. The unit string is read
        // only when exactly one value is present; otherwise it stays empty.
        auto* units = lilv_port_get_value (plugin, port, unitProperty.get());
        const std::string unit = units != nullptr && lilv_nodes_size (units) == 1
                                     ? lilv_node_as_uri (lilv_nodes_get_first (units))
                                     : std::string();
        lilv_nodes_free (units);
        // An empty unit in the table means the port must carry no units:unit. Otherwise the term
        // is appended to the units namespace, e.g. "pc" for attack and release.
        EXPECT_EQ (unit, *e.unit == 0 ? "" : std::string ("http://lv2plug.in/ns/extensions/units#") + e.unit);
    }

    // Each parameter shows once in a host: no patch property stands beside its port.
    for (const char* property :
         { "http://lv2plug.in/ns/ext/patch#writable", "http://lv2plug.in/ns/ext/patch#readable" })
    {
        auto p = uri (property);
        auto* params = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), p.get(), nullptr);
        // A null result and an empty collection both count as zero statements.
        EXPECT_EQ (params == nullptr ? 0u : lilv_nodes_size (params), 0u) << property;
        lilv_nodes_free (params);
    }

    // Hosts that offer no feature at all (ecasound) or no options (lilv's tools) load it, and those
    // that handle only audio and control ports (the atom ports may stay unconnected).
    auto* required = lilv_plugin_get_required_features (plugin);
    // An empty required-feature list means the plugin must instantiate even when no features are
    // passed.
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);
    auto connectionOptional = uri (lv2 ("connectionOptional").c_str());
    auto atomPort = uri ("http://lv2plug.in/ns/ext/atom#AtomPort");
    // Walks every port by index; only atom ports are held to connectionOptional, and other port
    // kinds are not checked here.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, atomPort.get()))
        {
            EXPECT_TRUE (lilv_port_has_property (plugin, port, connectionOptional.get()))
                << lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        }
    }

    auto out = uri (lv2 ("OutputPort").c_str());
    auto audio = uri (lv2 ("AudioPort").c_str());
    // Exactly two audio inputs and two audio outputs, counted by direction and class together.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, input.get(), audio.get(), nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, out.get(), audio.get(), nullptr), 2u);
}

TEST_F (Lv2Fixture, RateHasItsFiveNoteValuesAndOnOffIsAToggle)
{
    // The symbol node is freed when the lambda returns; the port pointer belongs to the plugin and
    // stays valid.
    const auto portOf = [&] (const char* symbol) {
        Node node (lilv_new_string (world.get(), symbol));
        return lilv_plugin_get_port_by_symbol (plugin, node.get());
    };
    const auto* rate = portOf ("duckrate");
    const auto* on = portOf ("duckon");
    ASSERT_TRUE (rate != nullptr && on != nullptr);

    // The caller owns the returned collection, which is freed once the labels have been copied
    // into labelled.
    auto* points = lilv_port_get_scale_points (plugin, rate);
    ASSERT_NE (points, nullptr);
    std::map<float, std::string> labelled;
    LILV_FOREACH (scale_points, i, points)
    {
        const auto* point = lilv_scale_points_get (points, i);
        // Keyed by value, so the comparison also proves the five points sit at 0 to 4 with no
        // value repeated.
        labelled[lilv_node_as_float (lilv_scale_point_get_value (point))] =
            lilv_node_as_string (lilv_scale_point_get_label (point));
    }
    lilv_scale_points_free (points);
    EXPECT_EQ (labelled, (std::map<float, std::string> {
                             { 0.0f, "1/1" }, { 1.0f, "1/2" }, { 2.0f, "1/4" }, { 3.0f, "1/8" }, { 4.0f, "1/16" } }));

    const auto has = [&] (const LilvPort* port, const char* property) {
        auto p = uri (lv2 (property).c_str());
        return lilv_port_has_property (plugin, port, p.get());
    };
    // Rate must be offered as a list of whole steps and not as a toggle, while On/Off must be a
    // toggle.
    EXPECT_TRUE (has (rate, "enumeration"));
    EXPECT_TRUE (has (rate, "integer"));
    EXPECT_FALSE (has (rate, "toggled"));
    EXPECT_TRUE (has (on, "toggled"));
}
#endif

namespace
{
using namespace Steinberg;

std::string toUtf8 (const Vst::String128 s)
{
    // String128 holds UTF-16 code units. The cast reinterprets them as JUCE's UTF-16 character
    // type, and the text runs to its terminating zero.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s)))
        .toStdString();
}

using Vst3Hosting::queryOn;
using Vst3Hosting::Vst3Module;
using Vst3Hosting::Vst3Plugin;

// A host's component handler: records each restartComponent and whether it came from inside the
// host's own state load, on the loading thread, where Ardour's lock is already held.
struct RecordingHandler : Vst::IComponentHandler
{
    std::atomic<bool> loading { false };
    // Captured at construction, on the test's own thread, which is the thread that then performs
    // the state load.
    std::thread::id loader = std::this_thread::get_id();
    // Counts only calls made while loading is set and on loader. Calls from another thread, or
    // from this thread after loading is cleared, are not counted.
    std::atomic<int> restartsInsideLoad { 0 };
    std::atomic<int32> flags { 0 };
    juce::WaitableEvent restarted;

    tresult PLUGIN_API restartComponent (int32 newFlags) override
    {
        if (loading && std::this_thread::get_id() == loader)
            ++restartsInsideLoad;
        // Flags from every call are ORed together, so the test can check one bit however many
        // restarts arrived.
        flags |= newFlags;
        // Wakes the test's waitAsAHost on this event.
        restarted.signal();
        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    // Offers no further interfaces; the plug-in reaches the handler only through the
    // IComponentHandler pointer it was given.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting does nothing, because the handler lives on the test's stack and the test
    // decides its lifetime.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};
} // namespace

// As a VST3 validator does: the controller's program lists read.
TEST (Vst3Bundle, EveryProgramInTheControllersListsHasAName)
{
    // Names are collected inside an inner scope, so the plugin is closed before the comparison.
    std::vector<std::string> names;
    {
        Vst3Plugin plugin;
        ASSERT_TRUE (plugin.open (kVst3Binary));
        // queryOn gives null when the controller lacks IUnitInfo; names then stays empty and the
        // comparison below fails.
        if (auto* units = queryOn<Vst::IUnitInfo> (plugin.controller))
        {
            for (int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Vst::ProgramListInfo info {};
                ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);
                for (int32 program = 0; program < info.programCount; ++program)
                {
                    Vst::String128 name {};
                    ASSERT_EQ (units->getProgramName (info.id, program, name), kResultOk);
                    names.push_back (toUtf8 (name));
                }
            }
            // Releases the reference the query added.
            units->release();
        }
    }
    EXPECT_EQ (names, std::vector<std::string> { "Default" });
}

// A preset load as Ardour does it: the component's state, then the controller's, with the host
// holding a lock across both that its restartComponent takes too. The controller must show the
// preset's values when setComponentState returns and tell the host only after that.
TEST (Vst3Bundle, TheControllerFollowsALoadedStateAndTellsTheHostAfterTheLoad)
{
    Vst3Plugin plugin;
    ASSERT_TRUE (plugin.open (kVst3Binary));
    RecordingHandler handler;
    // Attached before any state is set, so every restart during the load reaches the handler.
    ASSERT_EQ (plugin.controller->setComponentHandler (&handler), kResultOk);

    const auto& preset = *FactoryPresets::find ("Eighth Chop");
    // processorState gives the processor's saved state for the preset, and vst3ComponentState
    // wraps it as the bytes a component's setState reads.
    const auto state = PresetFiles::vst3ComponentState (PresetFiles::processorState (preset));
    // The same preset is applied directly to a fresh processor, which gives the reference
    // normalised values.
    BrevinAudioProcessor expected;
    FactoryPresets::apply (preset, expected.apvts);

    // Marks the window in which a restart on this thread counts as coming from inside the host's
    // load.
    handler.loading = true;
    MemoryStream componentStream (const_cast<void*> (state.getData()), static_cast<TSize> (state.getSize()));
    ASSERT_EQ (plugin.component->setState (&componentStream), kResultTrue);
    // A second stream over the same bytes: the component's read has moved the first stream's
    // position, and the controller must read from the start.
    MemoryStream controllerStream (const_cast<void*> (state.getData()), static_cast<TSize> (state.getSize()));
    // The return value is not asserted; only the values read back below are checked.
    plugin.controller->setComponentState (&controllerStream);
    handler.loading = false;
    // Relies on controller parameter indices 0 to 5 following the same order as the processor's
    // getParameters.
    for (int i = 0; i < 6; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        EXPECT_NEAR (plugin.controller->getParamNormalized (info.id), expected.getParameters()[i]->getValue(), 1.0e-6)
            << expected.getParameters()[i]->getName (32);
    }

    // The notice must arrive within 2000 ms, and the next check requires that it did not come from
    // inside the load on the loading thread.
    EXPECT_TRUE (Vst3Hosting::waitAsAHost (handler.restarted, 2000)) << "the host never heard of the new values";
    EXPECT_EQ (handler.restartsInsideLoad, 0);
    EXPECT_NE (handler.flags & Vst::kParamValuesChanged, 0);
    // handler is declared after plugin, so it is destroyed first; detaching it here keeps the
    // plug-in from holding its address past the test.
    plugin.controller->setComponentHandler (nullptr);
}

// Hosts show the version a class reports; it is the project's VERSION.
TEST (Vst3Bundle, EveryClassCarriesTheProjectVersion)
{
    Vst3Module vst3;
    ASSERT_TRUE (vst3.enter (kVst3Binary));

    IPluginFactory* factory = vst3.getFactory();
    ASSERT_NE (factory, nullptr);
    // getClassInfo2, which carries the version string, is only on IPluginFactory2.
    auto* factory2 = queryOn<IPluginFactory2> (factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_GT (factory2->countClasses(), 0);
    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        // The name and category in the message tell which class differs.
        EXPECT_STREQ (info.version, BREVIN_VERSION) << info.name << " " << info.category;
    }
    // Releases both the queried interface and the factory reference, in that order.
    factory2->release();
    factory->release();
}
