// The built LV2 plug-in in a small lilv host of our own that sends scripted time:Position
// messages and feeds a steady level: the output shows which position the play head handed the
// processor, block after block, and is compared with the duck for the position the test expects.

#include "DuckComparison.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

// The plug-in's include path finds JUCE's copy of the LV2 headers first, whose macros trip our
// warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kLevel = 0.5f;

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };

private:
    std::map<std::string, LV2_URID> ids;
};

// The fields of one time:Position message; absent fields are left out of the message.
struct Position
{
    int block = 0;
    uint32_t frame = 0;
    std::optional<float> speed = 1.0f;
    std::optional<int64_t> bar;
    std::optional<float> barBeat;
    std::optional<double> beat;
    std::optional<int32_t> beatUnit;
    std::optional<float> beatUnitAsFloat; // sent in place of beatUnit, as hosts may
    std::optional<float> beatsPerBar;
    std::optional<int64_t> timeFrame;
    std::optional<float> bpm = 120.0f;
};

// What a host offers the plug-in and how it runs it. By default: every feature, blocks of kBlock
// as announced, the atom ports connected and the parameters' ports at their defaults.
struct Host
{
    bool map = true, options = true, boundedBlockLength = true;
    uint32_t maxBlockBytes = sizeof (int32_t); // Audacity sends its size_t, 8 bytes, as an atom:Int
    int announcedBlock = kBlock;
    int run = kBlock; // samples per run
    bool atomPorts = true;
    std::map<std::string, float> controls; // by port symbol, before the first run
};

// The parameters' ports at their defaults, by symbol.
const std::map<std::string, float> kDefaultControls { { "duckrate", 2.0f },   { "duckdepth", 0.8f },
                                                      { "duckattack", 2.0f }, { "duckrelease", 45.0f },
                                                      { "duckshape", -0.4f }, { "duckon", 1.0f } };

// The built bundle in a lilv world of its own, as a host sees it; freeing the world unloads the
// plug-in's library.
struct PluginWorld
{
    PluginWorld()
    {
        const char* bundleOverride = std::getenv ("BREVIN_LV2_BUNDLE");
        bundleDir = bundleOverride != nullptr ? bundleOverride : BREVIN_LV2_BUNDLE;
        bundleUri = lilv_new_file_uri (world, nullptr, (bundleDir + "/").c_str());
        lilv_world_load_bundle (world, bundleUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    }

    ~PluginWorld()
    {
        lilv_node_free (pluginUri);
        lilv_node_free (bundleUri);
        lilv_world_free (world);
    }

    // The port's index, or UINT32_MAX when the plug-in has no port of that symbol.
    uint32_t portIndex (const char* symbol) const
    {
        LilvNode* node = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    }

    std::string bundleDir;
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri = nullptr;
    LilvNode* pluginUri = lilv_new_uri (world, BREVIN_LV2_URI);
    const LilvPlugin* plugin = nullptr;
};

// Runs the plug-in for `numBlocks` runs, sending each message in its run, and returns the gain of
// every sample (output over input).
std::vector<float> render (const std::vector<Position>& messages, int numBlocks, const Host& host = {})
{
    const PluginWorld lv2;
    EXPECT_NE (lv2.plugin, nullptr) << "no plug-in in " << lv2.bundleDir;
    if (lv2.plugin == nullptr)
        return {};

    UridMap urids;

    const int64_t maxBlock = host.announcedBlock; // read as its first 4 bytes when sent as 4
    const float sampleRate = (float) kRate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), host.maxBlockBytes, intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), host.maxBlockBytes, intType,
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
    for (const auto& [offered, feature] :
         { std::pair { host.map, &mapFeature }, std::pair { host.options, &optionsFeature },
           std::pair { host.boundedBlockLength, &boundedFeature } })
        if (offered)
            features.push_back (feature);
    features.push_back (nullptr);

    LilvInstance* instance = lilv_plugin_instantiate (lv2.plugin, kRate, features.data());
    EXPECT_NE (instance, nullptr);
    if (instance == nullptr)
        return {};

    const auto runLength = (size_t) host.run;
    std::vector<float> input (runLength, kLevel), left (runLength), right (runLength);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    auto controls = kDefaultControls;
    for (const auto& [symbol, value] : host.controls)
        controls[symbol] = value;
    alignas (8) uint8_t inBuffer[8192], outBuffer[8192];
    const auto connect = [&] (const char* symbol, void* data) {
        const auto index = lv2.portIndex (symbol);
        ASSERT_NE (index, UINT32_MAX) << symbol;
        lilv_instance_connect_port (instance, index, data);
    };
    connect ("audio_in_1", input.data());
    connect ("audio_in_2", input.data());
    connect ("audio_out_1", left.data());
    connect ("audio_out_2", right.data());
    if (host.atomPorts)
    {
        connect ("in", inBuffer);
        connect ("out", outBuffer);
    }
    for (auto& [symbol, value] : controls)
        connect (symbol.c_str(), &value);
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.feature);
    const LV2_URID position = urids.map (LV2_TIME__Position);

    lilv_instance_activate (instance);
    std::vector<float> gain;
    for (int b = 0; b < numBlocks; ++b)
    {
        lv2_atom_forge_set_buffer (&forge, inBuffer, sizeof (inBuffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& m : messages)
        {
            if (m.block != b)
                continue;
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, m.frame);
            lv2_atom_forge_object (&forge, &object, 0, position);
            // Each field the message has: its key, then its value in the atom type hosts use.
            const auto put = [&] (const char* uri, const auto& value, auto forgeValue) {
                if (value)
                {
                    lv2_atom_forge_key (&forge, urids.map (uri));
                    forgeValue (&forge, *value);
                }
            };
            put (LV2_TIME__speed, m.speed, lv2_atom_forge_float);
            put (LV2_TIME__bar, m.bar, lv2_atom_forge_long);
            put (LV2_TIME__barBeat, m.barBeat, lv2_atom_forge_float);
            put (LV2_TIME__beat, m.beat, lv2_atom_forge_double);
            put (LV2_TIME__beatUnit, m.beatUnit, lv2_atom_forge_int);
            put (LV2_TIME__beatUnit, m.beatUnitAsFloat, lv2_atom_forge_float);
            put (LV2_TIME__frame, m.timeFrame, lv2_atom_forge_long);
            put (LV2_TIME__beatsPerBar, m.beatsPerBar, lv2_atom_forge_float);
            put (LV2_TIME__beatsPerMinute, m.bpm, lv2_atom_forge_float);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom*> (outBuffer);
        out->size = sizeof (outBuffer) - sizeof (LV2_Atom);
        out->type = urids.map (LV2_ATOM__Chunk);

        lilv_instance_run (instance, (uint32_t) runLength);
        for (size_t i = 0; i < runLength; ++i)
            gain.push_back (left[i] / kLevel);
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    return gain;
}

std::string describe (const DuckComparison::Result& r)
{
    std::ostringstream text;
    text << r.onsets << " onsets, largest onset offset " << r.maxOnsetOffset << " samples, largest gain error "
         << r.maxGainError << " (limit " << r.allowedGainError << "), largest step " << r.maxStep;
    return text.str();
}

// The position the processor should hold from sample `sample` on (at 120 BPM unless given).
DuckComparison::TransportEvent at (long sample, double ppq, double bpm = 120.0)
{
    return { sample, ppq, bpm };
}

struct Case
{
    const char* name;
    std::vector<Position> messages;
    std::vector<DuckComparison::TransportEvent> expected;
};

Position roll (int block, uint32_t frame, int64_t bar, float barBeat)
{
    Position p;
    p.block = block;
    p.frame = frame;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatsPerBar = 4.0f;
    p.beatUnit = 4;
    return p;
}

template <typename Edit>
Position with (Position p, Edit edit)
{
    edit (p);
    return p;
}

const double kQuartersPerSample = 120.0 / (60.0 * kRate);

struct Meter
{
    int beatsPerBar, beatUnit;
    double quartersPerBeat() const { return 4.0 / beatUnit; }
};

enum class Way
{
    beatOnly,
    barOnly,
    both
};

// One message placing the transport in bar 2, one and a half beats in, sent one way.
Case meterCase (const char* name, Meter meter, Way way)
{
    Position p;
    const double beats = 2.0 * meter.beatsPerBar + 1.5;
    if (way != Way::barOnly)
        p.beat = beats;
    if (way != Way::beatOnly)
    {
        p.bar = 2;
        p.barBeat = 1.5f;
    }
    p.beatUnit = meter.beatUnit;
    p.beatsPerBar = (float) meter.beatsPerBar;
    return { name, { p }, { at (0, beats * meter.quartersPerBeat()) } };
}

// A host that sends bar, bar beat and frame at every block while rolling at 120 BPM from
// `startPpq`, in `first` until quarter `change` and in `second` from there (a bar line of both).
// With `fractionInQuarters` the fraction of a beat counts quarter notes, as Ardour sends it.
std::vector<Position> everyBlock (double startPpq, Meter first, double change, Meter second, bool fractionInQuarters,
                                  int numBlocks = 300)
{
    std::vector<Position> messages;
    for (int b = 0; b < numBlocks; ++b)
    {
        const double ppq = startPpq + b * kBlock * kQuartersPerSample;
        const bool later = ppq >= change;
        const Meter m = later ? second : first;
        const double from = later ? change : 0.0;
        const double barsBefore = later ? change / (first.beatsPerBar * first.quartersPerBeat()) : 0.0;
        const double barLength = m.beatsPerBar * m.quartersPerBeat();
        const double barsIn = std::floor ((ppq - from) / barLength + 1e-9);
        const double beatsIn = (ppq - from - barsIn * barLength) / m.quartersPerBeat();
        const double whole = std::floor (beatsIn + 1e-9);

        // Ardour's count of a beat's fraction in quarters runs past the bar's last beat in meters
        // whose beat is longer than a quarter, and it carries that into the next bar.
        double barBeat = fractionInQuarters ? whole + (beatsIn - whole) * m.quartersPerBeat() : beatsIn;
        double bar = barsBefore + barsIn;
        if (barBeat >= m.beatsPerBar)
        {
            barBeat -= m.beatsPerBar;
            bar += 1.0;
        }

        Position p;
        p.block = b;
        p.timeFrame = (int64_t) std::llround (ppq / kQuartersPerSample);
        p.bar = (int64_t) bar;
        p.barBeat = (float) barBeat;
        p.beatUnit = m.beatUnit;
        p.beatsPerBar = (float) m.beatsPerBar;
        messages.push_back (p);
    }
    return messages;
}

// A good 7/8 message with its frame, then 100 blocks on, in the next bar, a message in the same
// place whose `edit` spoils a field: the transport must roll on as if it had not come.
template <typename Edit>
Case spoiled (const char* name, Edit edit)
{
    auto messages = everyBlock (3.0, { 7, 8 }, 1.0e9, { 7, 8 }, false, 101);
    const Position good = messages.front();
    Position bad = with (messages.back(), edit);
    return { name, { good, bad }, { at (0, 3.0) } };
}

const Meter k6_8 { 6, 8 }, k7_8 { 7, 8 }, k12_8 { 12, 8 }, k2_2 { 2, 2 }, k3_2 { 3, 2 }, k4_2 { 4, 2 }, k7_16 { 7, 16 },
    k4_4 { 4, 4 };

const std::vector<Case> kCases {
    meterCase ("6/8, time:beat only", k6_8, Way::beatOnly),
    meterCase ("6/8, bar and bar beat only", k6_8, Way::barOnly),
    meterCase ("6/8, both", k6_8, Way::both),
    meterCase ("7/8, time:beat only", k7_8, Way::beatOnly),
    meterCase ("7/8, bar and bar beat only", k7_8, Way::barOnly),
    meterCase ("7/8, both", k7_8, Way::both),
    meterCase ("12/8, time:beat only", k12_8, Way::beatOnly),
    meterCase ("12/8, bar and bar beat only", k12_8, Way::barOnly),
    meterCase ("12/8, both", k12_8, Way::both),
    meterCase ("3/2, time:beat only", k3_2, Way::beatOnly),
    meterCase ("3/2, bar and bar beat only", k3_2, Way::barOnly),
    meterCase ("3/2, both", k3_2, Way::both),
    meterCase ("7/16, time:beat only", k7_16, Way::beatOnly),
    meterCase ("7/16, bar and bar beat only", k7_16, Way::barOnly),
    meterCase ("7/16, both", k7_16, Way::both),
    { "6/8 every block from between two eighths, the fraction in eighths",
      everyBlock (1.3, k6_8, 1.0e9, k6_8, false),
      { at (0, 1.3) } },
    { "6/8 every block from between two eighths, the fraction in quarters (Ardour)",
      everyBlock (1.3, k6_8, 1.0e9, k6_8, true),
      { at (0, 1.3) } },
    { "7/16 every block, the fraction in quarters (Ardour)",
      everyBlock (0.6, k7_16, 1.0e9, k7_16, true),
      { at (0, 0.6) } },
    // Beats of a half note: Ardour's fraction runs on past 1, up to 2 quarters.
    { "2/2 every block from bar 1, the fraction in quarters (Ardour)",
      everyBlock (0.0, k2_2, 1.0e9, k2_2, true),
      { at (0, 0.0) } },
    { "2/2 every block from between two quarters of a beat, the fraction in quarters (Ardour)",
      everyBlock (1.7, k2_2, 1.0e9, k2_2, true),
      { at (0, 1.7) } },
    { "3/2 every block from late in a bar, the fraction in quarters (Ardour)",
      everyBlock (5.3, k3_2, 1.0e9, k3_2, true),
      { at (0, 5.3) } },
    { "4/2 every block from the second half of a beat, the fraction in quarters (Ardour)",
      everyBlock (3.25, k4_2, 1.0e9, k4_2, true),
      { at (0, 3.25) } },
    { "2/2 every block, the fraction in halves", everyBlock (1.7, k2_2, 1.0e9, k2_2, false), { at (0, 1.7) } },
    { "7/8 then 4/4 from quarter 3.5 while rolling", everyBlock (0.0, k7_8, 3.5, k4_4, false), { at (0, 0.0) } },
    { "4/4 then 7/16 from quarter 4 while rolling, the fraction in quarters (Ardour)",
      everyBlock (0.0, k4_4, 4.0, k7_16, true),
      { at (0, 0.0) } },
    spoiled ("a beat unit of 0 keeps the meter", [] (Position& p) { p.beatUnit = 0; }),
    spoiled ("a negative beat unit keeps the meter", [] (Position& p) { p.beatUnit = -8; }),
    spoiled ("a NaN beat unit keeps the meter",
             [] (Position& p) {
                 p.beatUnit.reset();
                 p.beatUnitAsFloat = std::nanf ("");
             }),
    spoiled ("a bar without a beat unit keeps the meter", [] (Position& p) { p.beatUnit.reset(); }),
    spoiled ("a beats per bar of 0 keeps the meter", [] (Position& p) { p.beatsPerBar = 0.0f; }),
    spoiled ("a NaN bar beat keeps the position", [] (Position& p) { p.barBeat = std::nanf (""); }),
    spoiled ("a NaN tempo keeps the tempo", [] (Position& p) { p.bpm = std::nanf (""); }),
    spoiled ("a tempo of 0 keeps the tempo", [] (Position& p) { p.bpm = 0.0f; }),
    spoiled ("a negative tempo keeps the tempo", [] (Position& p) { p.bpm = -120.0f; }),
    { "bar and bar beat in 4/4, held over 300 blocks", { roll (0, 0, 2, 1.5f) }, { at (0, 9.5) } },
    { "bar and bar beat in 6/8 count eighths",
      { with (roll (0, 0, 1, 2.5f),
              [] (Position& p) {
                  p.beatsPerBar = 6.0f;
                  p.beatUnit = 8;
              }) },
      { at (0, (6.0 + 2.5) * 0.5) } },
    { "a beat unit of 0 counts as a quarter",
      { with (roll (0, 0, 1, 0.75f), [] (Position& p) { p.beatUnit = 0; }) },
      { at (0, 4.75) } },
    { "a missing beat unit counts as a quarter",
      { with (roll (0, 0, 3, 3.25f), [] (Position& p) { p.beatUnit.reset(); }) },
      { at (0, 15.25) } },
    { "time:beat wins over bar and bar beat",
      { with (roll (0, 0, 0, 0.0f), [] (Position& p) { p.beat = 7.125; }) },
      { at (0, 7.125) } },
    { "a relocate in mid-block counts from the block start",
      { roll (0, 0, 0, 0.0f), roll (10, 200, 1, 2.5f) },
      { at (0, 0.0), at (10 * kBlock, 6.5 - 200 * kQuartersPerSample) } },
    { "a loop back", { roll (0, 0, 1, 0.0f), roll (150, 0, 1, 0.0f) }, { at (0, 4.0), at (150 * kBlock, 4.0) } },
    { "a tempo change",
      { roll (0, 0, 0, 0.0f), with (roll (100, 0, 1, 1.0f), [] (Position& p) { p.bpm = 97.5f; }) },
      { at (0, 0.0), at (100 * kBlock, 5.0, 97.5) } },
    { "a stop runs on at the tempo, the next start takes its position",
      { roll (0, 0, 0, 0.0f), with (roll (100, 0, 0, 0.5f), [] (Position& p) { p.speed = 0.0f; }),
        roll (200, 0, 2, 3.0f) },
      { at (0, 0.0), at (200 * kBlock, 11.0) } },
};

TEST (Lv2PlayHead, HandsTheProcessorTheHostsPositionBlockAfterBlock)
{
    constexpr int kNumBlocks = 300;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto gain = render (c.messages, kNumBlocks);
        ASSERT_EQ (gain.size(), (size_t) (kNumBlocks * kBlock));
        const auto r = DuckComparison::compare (gain, kRate, c.expected, {}, 0, 1.0f, 0.05);
        EXPECT_TRUE (r.passed) << describe (r);
        EXPECT_GE (r.onsets, 4);
    }
}

// Hosts that offer less than every feature, run longer blocks than they announce, or leave the
// atom ports alone: the plug-in runs as with a stopped transport (free-running at 120 BPM from the
// first sample) with the values the host gave its parameters' ports.
TEST (Lv2Hosts, RunTheParametersPortValuesWithWhatTheyOffer)
{
    struct HostCase
    {
        const char* name;
        Host host;
        DuckComparison::Settings expected;
    };
    const auto host = [] (auto change) {
        Host h;
        h.atomPorts = false;
        h.controls = { { "duckrate", 3.0f },
                       { "duckdepth", 0.5f },
                       { "duckattack", 4.0f },
                       { "duckrelease", 30.0f },
                       { "duckshape", 0.25f } };
        change (h);
        return h;
    };
    const DuckComparison::Settings set { 3.0f, 0.5f, 4.0f, 30.0f, 0.25f, true };
    const HostCase cases[] {
        { "no feature at all (ecasound), runs of 1024", host ([] (Host& h) {
              h.map = h.options = h.boundedBlockLength = false;
              h.run = 1024;
          }),
          set },
        { "urid:map only (lilv's tools), runs of 10000: longer than the default block", host ([] (Host& h) {
              h.options = h.boundedBlockLength = false;
              h.run = 10000;
          }),
          set },
        { "the largest block as an 8-byte atom:Int (Audacity)", host ([] (Host& h) {
              h.maxBlockBytes = 8;
              h.announcedBlock = 1024;
              h.run = 1024;
          }),
          set },
        { "runs of 3000 where 512 was announced", host ([] (Host& h) { h.run = 3000; }), set },
        { "the atom ports connected and left empty", host ([] (Host& h) { h.atomPorts = true; }), set },
        { "out of range clamped, NaN ignored",
          host ([] (Host& h) {
              h.controls = { { "duckrate", 9.0f },
                             { "duckdepth", 7.0f },
                             { "duckattack", -3.0f },
                             { "duckrelease", std::nanf ("") },
                             { "duckshape", 0.25f } };
          }),
          { 4.0f, 1.0f, 0.5f, 45.0f, 0.25f, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto numRuns = (int) (4.0 * kRate) / c.host.run;
        const auto gain = render ({}, numRuns, c.host);
        ASSERT_EQ (gain.size(), (size_t) (numRuns * c.host.run));
        const auto r = DuckComparison::compare (gain, kRate, { at (0, 0.0) }, c.expected, 0, 1.0f, 0.05);
        EXPECT_TRUE (r.passed) << describe (r);
        EXPECT_GE (r.onsets, 8);
    }
}

// The threads in this process, and whether the plug-in's library is still mapped.
int threadCount()
{
    int count = 0;
    for (std::ifstream status ("/proc/self/status"); status;)
    {
        std::string key;
        status >> key;
        if (key == "Threads:")
            status >> count;
        status.ignore (std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return count;
}

bool libraryMapped()
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find ("libBrevin.so") != std::string::npos)
            return true;
    return false;
}

// A host unloads the plug-in when it frees its world: by then every thread the plug-in started
// has ended and its library is gone, so nothing of it (an exit handler, a singleton) runs later.
TEST (Lv2Hosts, UnloadingLeavesNoThreadAndNoLibraryBehind)
{
    const auto threadsBefore = threadCount();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (render ({}, 4).empty());
        EXPECT_FALSE (libraryMapped()) << "after load " << i + 1;
        EXPECT_EQ (threadCount(), threadsBefore) << "after load " << i + 1;
    }
}

// The editor's values reach the host as writes to the parameters' ports: all six when the
// plug-in's window opens (a state restored beneath the host's controls may have moved them), then
// each change made on the host's UI thread, here a factory preset the user loads.
TEST (Lv2Hosts, TheEditorsValuesReachTheHostAsPortWrites)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const PluginWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    const auto portIndex = [&] (const char* symbol) { return lv2.portIndex (symbol); };

    UridMap urids;
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature* features[] { &mapFeature, nullptr };
    LilvInstance* instance = lilv_plugin_instantiate (lv2.plugin, kRate, features);
    ASSERT_NE (instance, nullptr);

    void* library = dlopen ((lv2.bundleDir + "/libBrevin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (library, nullptr);
    const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (uiEntry, nullptr);
    const LV2UI_Descriptor* uiDescriptor = uiEntry (0);

    // A bare Xvfb lacks the window manager's atoms that a desktop (and a GTK host) has interned;
    // the plug-in's window asks for them and gets errors Xlib would otherwise exit on.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 500, 0, 0, 0);
    XSync (display, False);
    std::map<uint32_t, float> written;
    const LV2UI_Write_Function write = [] (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                                           const void* buffer) {
        if (protocol == 0 && size == sizeof (float))
            (*static_cast<std::map<uint32_t, float>*> (controller))[port] = *static_cast<const float*> (buffer);
    };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] { &mapFeature, &instanceAccess, &parentFeature, &idleFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = uiDescriptor->instantiate (uiDescriptor, BREVIN_LV2_URI, lv2.bundleDir.c_str(), write, &written,
                                                 &widget, uiFeatures);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (written.size(), kDefaultControls.size());
    for (const auto& [symbol, value] : kDefaultControls)
        EXPECT_FLOAT_EQ (written[portIndex (symbol.c_str())], value) << symbol;

    written.clear();
    LilvNode* presetUri = lilv_new_uri (lv2.world, (std::string (BREVIN_LV2_URI) + "/presets#eighth-chop").c_str());
    lilv_world_load_resource (lv2.world, presetUri);
    LilvState* preset = lilv_state_new_from_world (lv2.world, &urids.feature, presetUri);
    ASSERT_NE (preset, nullptr);
    lilv_state_restore (preset, instance, nullptr, nullptr, 0, nullptr);
    // Eighth Chop: 1/8, 90 %, 0.5 %, 20 %, 0.60, on; On/Off did not change.
    EXPECT_EQ (written.size(), 5u);
    EXPECT_FLOAT_EQ (written[portIndex ("duckrate")], 3.0f);
    EXPECT_FLOAT_EQ (written[portIndex ("duckdepth")], 0.9f);
    EXPECT_FLOAT_EQ (written[portIndex ("duckattack")], 0.5f);
    EXPECT_FLOAT_EQ (written[portIndex ("duckrelease")], 20.0f);
    EXPECT_FLOAT_EQ (written[portIndex ("duckshape")], 0.6f);

    uiDescriptor->cleanup (ui);
    lilv_state_free (preset);
    lilv_node_free (presetUri);
    lilv_instance_free (instance);
    dlclose (library);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
} // namespace
