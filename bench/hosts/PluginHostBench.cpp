// What a host pays per process call for the built plug-in bundles, loaded as hosts load them:
// - the LV2 through lilv, with the features a host gives, every port connected (control inputs
//   at their defaults) and a rolling transport's time:Position on each atom input every call, as
//   Ardour sends it (frame, speed, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute);
// - Debian's eg-amp the same way, as the floor a bare LV2 plug-in sets;
// - the VST3 through its factory (IComponent and IAudioProcessor), with a ProcessContext of a
//   rolling transport and an empty parameter change list every call.
// The input is noise at 48 kHz. Counters, from the CPU time: ns/call; ns/frame, per sample frame
// of all channels; ns/sample, per sample of one channel. eg-amp has one channel where a stereo
// plug-in has two, so a stereo frame does twice its work: ns/sample compares the work fairly,
// ns/call the fixed cost. x_egamp is ns/sample over eg-amp's at the same block size, x_egamp_frame
// ns/frame over eg-amp's (when eg-amp ran first in the same process). The thread runs with
// flush-to-zero and denormals-are-zero set, as most hosts' audio threads do.
//
// Where the bundles are, from the environment or else the build's own:
//   BREVIN_LV2_BUNDLE   the .lv2 directory; its one plug-in is measured
//   BREVIN_VST3_BINARY  the .so inside the .vst3 bundle
//   BREVIN_BENCH_LV2_PATH  where eg-amp.lv2 is (LV2_PATH syntax), /usr/lib/lv2 by default
#include <benchmark/benchmark.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <dlfcn.h>
#include <time.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kBeatsPerBar = 4;
constexpr int kBeatUnit = 4;
constexpr uint32_t kAtomCapacity = 16384; // above the 8624 bytes JUCE's LV2 asks for
constexpr const char* kEgAmpUri = "http://lv2plug.in/plugins/eg-amp";

const char* setting (const char* variable, const char* fallback)
{
    const char* named = std::getenv (variable);
    return named != nullptr && *named != '\0' ? named : fallback;
}

std::vector<float> noise (int length, uint32_t seed)
{
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }
    return samples;
}

// Where a host that started rolling at frame 0 is, counted as Ardour counts: bars and the beat
// within the bar from 0, the beat's fraction in beats.
struct Transport
{
    int64_t frame = 0;

    double beats() const { return static_cast<double> (frame) * kBpm / (60.0 * kSampleRate) * (kBeatUnit / 4.0); }
    int64_t bar() const { return static_cast<int64_t> (std::floor (beats() / kBeatsPerBar)); }
    double barBeat() const { return beats() - static_cast<double> (bar() * kBeatsPerBar); }
    double quarters() const { return beats() * 4.0 / kBeatUnit; }
};

// Seconds of this thread's CPU time, the clock Google Benchmark's CPU column uses.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

// eg-amp's ns per channel sample by block size, from the last run of its rows.
std::map<int, double>& egAmpNsPerSample()
{
    static std::map<int, double> figures;
    return figures;
}

// The counters from this thread's CPU time over the timed loop, the time Google Benchmark reports.
void setCounters (benchmark::State& state, int block, int channels, double cpuSeconds, bool isEgAmp)
{
    const double iterations = static_cast<double> (state.iterations());
    if (iterations <= 0.0 || channels <= 0)
        return;
    const double nsPerCall = cpuSeconds * 1e9 / iterations;
    const double nsPerSample = nsPerCall / (block * channels);
    state.counters["ns/call"] = nsPerCall;
    state.counters["ns/frame"] = nsPerCall / block;
    state.counters["ns/sample"] = nsPerSample;

    // eg-amp is mono: its sample is its frame.
    if (isEgAmp)
        egAmpNsPerSample()[block] = nsPerSample;
    else if (const auto found = egAmpNsPerSample().find (block); found != egAmpNsPerSample().end())
    {
        state.counters["x_egamp"] = nsPerSample / found->second;
        state.counters["x_egamp_frame"] = nsPerCall / block / found->second;
    }
}

// As most hosts run their audio threads: flush-to-zero and denormals-are-zero set.
void runAsAHostsAudioThread()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    asm volatile("msr fpcr, %0" : : "r"(fpcr | (uint64_t { 1 } << 24)));
#endif
}

// Runs an instance's blocks for as long as the benchmark asks and sets the counters.
template <typename Instance>
void timeBlocks (benchmark::State& state, Instance& instance, int block, bool isEgAmp)
{
    if (const char* failure = instance.failure())
    {
        state.SkipWithError (failure);
        return;
    }
    runAsAHostsAudioThread();
    const double start = threadSeconds();
    for (auto _ : state)
        instance.runBlock();
    setCounters (state, block, instance.numChannels(), threadSeconds() - start, isEgAmp);
}

// ---- LV2

// urid:map and urid:unmap over one table; only instantiation maps, so no lock.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, inserted] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        if (inserted)
            uris.push_back (it->first);
        return it->second;
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, mapUri };
    LV2_URID_Unmap unmapFeature { this, unmapId };

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
    {
        return static_cast<UridMap*> (self)->map (uri);
    }
    static const char* unmapId (LV2_URID_Unmap_Handle self, LV2_URID id)
    {
        return static_cast<UridMap*> (self)->unmap (id);
    }

    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
};

struct LilvNodeFree
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, LilvNodeFree>;

// One lilv world for the process: eg-amp from the LV2 path, ours from its bundle, loaded first
// so that an installed copy of the same plug-in cannot stand in for it.
class Lv2World
{
public:
    static Lv2World& get()
    {
        static Lv2World world;
        return world;
    }

    ~Lv2World() { lilv_world_free (world); }

    LilvWorld* world = lilv_world_new();
    UridMap urids;
    std::string bundleUri;

    Node uri (const char* s) const { return Node (lilv_new_uri (world, s)); }

    const LilvPlugin* pluginInBundle() const
    {
        const LilvPlugins* plugins = lilv_world_get_all_plugins (world);
        LILV_FOREACH (plugins, i, plugins)
        {
            const LilvPlugin* p = lilv_plugins_get (plugins, i);
            if (bundleUri == lilv_node_as_uri (lilv_plugin_get_bundle_uri (p)))
                return p;
        }
        return nullptr;
    }

    const LilvPlugin* pluginByUri (const char* pluginUri) const
    {
        const Node u = uri (pluginUri);
        return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), u.get());
    }

private:
    Lv2World()
    {
        std::string dir = setting ("BREVIN_LV2_BUNDLE", BREVIN_LV2_BUNDLE);
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        if (char* absolute = realpath (dir.c_str(), nullptr))
        {
            dir = std::string (absolute) + '/';
            std::free (absolute);
        }
        const Node bundle (lilv_new_file_uri (world, nullptr, dir.c_str()));
        bundleUri = lilv_node_as_uri (bundle.get());
        lilv_world_load_bundle (world, bundle.get());

        const Node path (lilv_new_string (world, setting ("BREVIN_BENCH_LV2_PATH", "/usr/lib/lv2")));
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all (world);
    }
};

// An instance with every port connected and the buffers a host keeps for it, run a block a call.
class Lv2Instance
{
public:
    Lv2Instance (const LilvPlugin* plugin, int blockSize) : block (blockSize)
    {
        auto& w = Lv2World::get();
        auto& urids = w.urids;

        maxBlock = minBlock = nominalBlock = block;
        sequenceSize = static_cast<int32_t> (kAtomCapacity);
        sampleRate = static_cast<float> (kSampleRate);
        const LV2_URID intType = urids.map (LV2_ATOM__Int);
        const auto option = [&] (const char* key, LV2_URID type, const void* value) {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), 4, type, value };
        };
        options = { option (LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock),
                    option (LV2_BUF_SIZE__minBlockLength, intType, &minBlock),
                    option (LV2_BUF_SIZE__nominalBlockLength, intType, &nominalBlock),
                    option (LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
                    option (LV2_PARAMETERS__sampleRate, urids.map (LV2_ATOM__Float), &sampleRate),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        featureList = { { LV2_URID__map, &urids.mapFeature },
                        { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, options.data() },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, kSampleRate, features.data());
        if (instance == nullptr)
            return;

        const Node audio = w.uri (LV2_CORE__AudioPort), control = w.uri (LV2_CORE__ControlPort),
                   atom = w.uri (LV2_ATOM__AtomPort), input = w.uri (LV2_CORE__InputPort),
                   timePosition = w.uri (LV2_TIME__Position);
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts), minimums (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimums.data(), nullptr, defaults.data());
        controls.resize (numPorts, 0.0f);
        audioBuffers.reserve (numPorts);
        atomBuffers.reserve (numPorts);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, input.get());
            void* data = nullptr;
            if (lilv_port_is_a (plugin, port, audio.get()))
            {
                audioBuffers.push_back (isInput ? noise (block, 1 + i)
                                                : std::vector<float> (static_cast<size_t> (block)));
                data = audioBuffers.back().data();
                channels += isInput ? 1 : 0;
            }
            else if (lilv_port_is_a (plugin, port, control.get()))
            {
                const float fallback = std::isnan (minimums[i]) ? 0.0f : minimums[i];
                controls[i] = std::isnan (defaults[i]) ? fallback : defaults[i];
                data = &controls[i];
            }
            else if (lilv_port_is_a (plugin, port, atom.get()))
            {
                atomBuffers.emplace_back (kAtomCapacity / sizeof (uint64_t));
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers.back().data());
                if (! isInput)
                    outputs.push_back (sequence);
                else if (lilv_port_supports_event (plugin, port, timePosition.get()))
                    forgePosition (sequence);
                else
                    sequence->atom = { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
                data = sequence;
            }
            else
            {
                error = "a port of a kind this host does not connect";
                return;
            }
            lilv_instance_connect_port (instance, i, data);
        }
        chunkType = urids.map (LV2_ATOM__Chunk);
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            if (error == nullptr)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    const char* failure() const { return instance == nullptr ? "the plug-in did not instantiate" : error; }
    int numChannels() const { return channels; }

    // One call as a rolling host makes it: the position message refreshed, the output atom
    // ports handed back empty, the block run.
    void runBlock()
    {
        if (position.frame != nullptr)
        {
            *position.frame = transport.frame;
            *position.bar = transport.bar();
            *position.barBeat = static_cast<float> (transport.barBeat());
        }
        for (auto* out : outputs)
            out->atom = LV2_Atom { kAtomCapacity - sizeof (LV2_Atom), chunkType };
        lilv_instance_run (instance, static_cast<uint32_t> (block));
        transport.frame += block;
    }

private:
    // The sequence of one time:Position at frame 0, its fields in the atom types Ardour uses; the
    // fields that move are kept to be rewritten in place.
    void forgePosition (LV2_Atom_Sequence* sequence)
    {
        auto& urids = Lv2World::get().urids;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence), kAtomCapacity);

        const auto key = [&] (const char* uri) { lv2_atom_forge_key (&forge, urids.map (uri)); };
        const auto body = [&] (LV2_Atom_Forge_Ref ref) { return lv2_atom_forge_deref (&forge, ref) + 1; };

        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_TIME__Position));
        key (LV2_TIME__frame);
        position.frame = static_cast<int64_t*> (static_cast<void*> (body (lv2_atom_forge_long (&forge, 0))));
        key (LV2_TIME__speed);
        lv2_atom_forge_float (&forge, 1.0f);
        key (LV2_TIME__barBeat);
        position.barBeat = static_cast<float*> (static_cast<void*> (body (lv2_atom_forge_float (&forge, 0.0f))));
        key (LV2_TIME__bar);
        position.bar = static_cast<int64_t*> (static_cast<void*> (body (lv2_atom_forge_long (&forge, 0))));
        key (LV2_TIME__beatUnit);
        lv2_atom_forge_int (&forge, kBeatUnit);
        key (LV2_TIME__beatsPerBar);
        lv2_atom_forge_float (&forge, static_cast<float> (kBeatsPerBar));
        key (LV2_TIME__beatsPerMinute);
        lv2_atom_forge_float (&forge, static_cast<float> (kBpm));
        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }

    int block;
    int32_t maxBlock = 0, minBlock = 0, nominalBlock = 0, sequenceSize = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    const char* error = nullptr;
    int channels = 0;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> outputs;
    LV2_URID chunkType = 0;
    struct
    {
        int64_t* frame = nullptr;
        int64_t* bar = nullptr;
        float* barBeat = nullptr;
    } position;
    Transport transport;
};

void runLv2 (benchmark::State& state, const LilvPlugin* plugin, const char* missing, bool isEgAmp)
{
    if (plugin == nullptr)
    {
        state.SkipWithError (missing);
        return;
    }
    const int block = static_cast<int> (state.range (0));
    Lv2Instance instance (plugin, block);
    timeBlocks (state, instance, block, isEgAmp);
}

void Lv2Brevin (benchmark::State& state)
{
    runLv2 (state, Lv2World::get().pluginInBundle(), "no plug-in in BREVIN_LV2_BUNDLE", false);
}

void Lv2EgAmp (benchmark::State& state)
{
    runLv2 (state, Lv2World::get().pluginByUri (kEgAmpUri), "eg-amp not found on BREVIN_BENCH_LV2_PATH", true);
}

// ---- VST3

using namespace Steinberg;

template <typename Interface>
Interface* queryOn (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// The module, entered once and left at exit, as a host keeps it while it runs.
class Vst3Module
{
public:
    static Vst3Module& get()
    {
        static Vst3Module module;
        return module;
    }

    IPluginFactory* factory = nullptr;
    std::string error;

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }

private:
    Vst3Module()
    {
        handle = dlopen (setting ("BREVIN_VST3_BINARY", BREVIN_VST3_BINARY), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (handle))
        {
            error = "ModuleEntry or GetPluginFactory failed";
            return;
        }
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        factory = getFactory();
        if (factory == nullptr)
            error = "no factory";
    }

    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
};

// A host's parameter change list with nothing in it; output changes are not taken.
class NoParameterChanges : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }
};

// The audio module class of the factory, set up as a host sets it up to process: stereo buses
// active, realtime 32-bit at the block size, active and processing.
class Vst3Instance
{
public:
    explicit Vst3Instance (int blockSize) : block (blockSize)
    {
        auto& module = Vst3Module::get();
        if (module.factory == nullptr)
        {
            error = module.error.empty() ? "no factory" : module.error.c_str();
            return;
        }
        for (int32 i = 0; i < module.factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (module.factory->getClassInfo (i, &info) == kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                module.factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
        {
            error = "no audio module class, or it did not initialise";
            return;
        }
        initialised = true;
        processor = queryOn<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (processor == nullptr)
        {
            error = "no IAudioProcessor";
            return;
        }

        Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&in, 1, &out, 1);
        Vst::BusInfo bus {};
        component->getBusInfo (Vst::kAudio, Vst::kInput, 0, bus);
        channels = bus.channelCount;
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, kSampleRate };
        if (channels <= 0 || processor->setupProcessing (setup) != kResultOk
            || component->setActive (true) != kResultOk)
        {
            error = "setupProcessing or setActive failed";
            return;
        }
        active = true;
        processor->setProcessing (true);

        for (int c = 0; c < channels; ++c)
        {
            inputs.push_back (noise (block, 1 + static_cast<uint32_t> (c)));
            outputs.emplace_back (static_cast<size_t> (block));
            inputPointers.push_back (inputs.back().data());
            outputPointers.push_back (outputs.back().data());
        }
        inputBus.numChannels = outputBus.numChannels = channels;
        inputBus.channelBuffers32 = inputPointers.data();
        outputBus.channelBuffers32 = outputPointers.data();

        using Context = Vst::ProcessContext;
        context.state = Context::kPlaying | Context::kTempoValid | Context::kTimeSigValid
                        | Context::kProjectTimeMusicValid | Context::kBarPositionValid | Context::kContTimeValid;
        context.sampleRate = kSampleRate;
        context.tempo = kBpm;
        context.timeSigNumerator = kBeatsPerBar;
        context.timeSigDenominator = kBeatUnit;

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &noChanges;
        data.outputParameterChanges = &noChanges;
        data.processContext = &context;
    }

    ~Vst3Instance()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (initialised)
            component->terminate();
        if (component != nullptr)
            component->release();
    }

    const char* failure() const { return error; }
    int numChannels() const { return channels; }

    void runBlock()
    {
        context.projectTimeSamples = context.continousTimeSamples = transport.frame;
        context.projectTimeMusic = transport.quarters();
        context.barPositionMusic = static_cast<double> (transport.bar() * kBeatsPerBar * 4 / kBeatUnit);
        processor->process (data);
        transport.frame += block;
    }

private:
    int block;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool initialised = false, active = false;
    const char* error = nullptr;
    int channels = 0;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    Vst::ProcessContext context {};
    NoParameterChanges noChanges;
    Vst::ProcessData data {};
    Transport transport;
};

void Vst3Brevin (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    Vst3Instance instance (block);
    timeBlocks (state, instance, block, false);
}
} // namespace

// eg-amp first: the rows after it print their ratio to it.
BENCHMARK (Lv2EgAmp)->Name ("Lv2/EgAmp")->Arg (64)->Arg (512);
BENCHMARK (Lv2Brevin)->Name ("Lv2/Brevin")->Arg (64)->Arg (512);
BENCHMARK (Vst3Brevin)->Name ("Vst3/Brevin")->Arg (64)->Arg (512);
