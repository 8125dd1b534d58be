// Cost of the audio path: processBlock on stereo 48 kHz audio at two block sizes, with the
// default settings and with the heaviest ones (full depth, the longest release so the power
// curve runs on most samples), on every instruction set the engine runs here, against a bare
// loop that copies both channels through a constant gain. The block engine alone (no processor
// around it) runs too, on the best instruction set, to separate the engine from the host shell.
// After the table, a summary gives each figure in ns per stereo sample frame, as a ratio to the
// bare loop at the same block size, and the fixed cost of one call that the two sizes reveal.
#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;

struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (128.0);
        info.setPpqPosition (ppq);
        return info;
    }
};

void setParam (BrevinAudioProcessor& p, const char* id, float rawValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

juce::AudioBuffer<float> noiseBuffer (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

// Fresh input for every run: ducking the same buffer over and over would sink it to zero.
void refill (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        std::copy_n (source.getReadPointer (c), buffer.getNumSamples(), buffer.getWritePointer (c));
}

// Seconds per stereo sample frame.
void reportPerSample (benchmark::State& state, int blockSize)
{
    state.counters["per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void processBlockBench (benchmark::State& state, bool heavy, int64_t target)
{
    const auto blockSize = static_cast<int> (state.range (0));
    if (! DuckEngine::BlockEngine::setDefaultTarget (target))
    {
        state.SkipWithError ("instruction set not available");
        return;
    }
    BrevinAudioProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (kSampleRate, blockSize);
    if (heavy)
    {
        setParam (processor, ParameterIds::kDepth, 1.0f);
        setParam (processor, ParameterIds::kAttack, 0.5f);
        setParam (processor, ParameterIds::kRelease, 95.0f);
        setParam (processor, ParameterIds::kShape, -1.0f);
    }

    const auto source = noiseBuffer (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double beatsPerBlock = 128.0 / 60.0 * blockSize / kSampleRate;
    for (auto _ : state)
    {
        refill (buffer, source);
        processor.processBlock (buffer, midi);
        head.ppq += beatsPerBlock;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerSample (state, blockSize);
}

void BareGainLoop (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto source = noiseBuffer (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const float gain = 0.5f;
    for (auto _ : state)
    {
        const auto* inLeft = source.getReadPointer (0);
        const auto* inRight = source.getReadPointer (1);
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = inLeft[i] * gain;
            right[i] = inRight[i] * gain;
        }
        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
    }
    reportPerSample (state, blockSize);
}

// The block engine alone with the default settings, as processBlock calls it.
void BlockEngineDefaults (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    DuckEngine::BlockEngine engine;
    engine.prepare (kSampleRate);
    DuckEngine::BlockState engineState;
    std::atomic<float> outputPeaks[DuckEngine::kNumBins] {}, inputPeaks[DuckEngine::kNumBins] {};
    const auto cycle = DuckEngine::makeCycleShape (0.8f, 2.0f, 45.0f, -0.4f);
    const double increment = DuckEngine::phaseIncrement (128.0, 1.0, kSampleRate);

    const auto source = noiseBuffer (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        refill (buffer, source);
        engine.process (cycle, true, increment, buffer.getArrayOfWritePointers(), 2, blockSize, engineState,
                        { outputPeaks, inputPeaks });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerSample (state, blockSize);
}

// Each instruction set the engine runs here, best first.
std::vector<int64_t> availableTargets()
{
    std::vector<int64_t> targets;
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
        if ((static_cast<uint64_t> (DuckEngine::BlockEngine::availableTargets()) & bit) != 0)
            targets.push_back (static_cast<int64_t> (bit));
    return targets;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark ("BareGainLoop", BareGainLoop)->Arg (64)->Arg (512);
    benchmark::RegisterBenchmark ("BlockEngineDefaults", BlockEngineDefaults)->Arg (64)->Arg (512);
    for (const auto target : availableTargets())
        for (const bool heavy : { false, true })
        {
            const std::string name = std::string (heavy ? "ProcessBlockHeavy/" : "ProcessBlockDefaults/")
                                     + DuckEngine::BlockEngine::targetName (target);
            benchmark::RegisterBenchmark (
                name.c_str(), [heavy, target] (benchmark::State& state) { processBlockBench (state, heavy, target); })
                ->Arg (64)
                ->Arg (512);
        }
}
} // namespace

// The console table as usual, then ns per sample and the engine / bare-loop ratio.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With repetitions, the median replaces the single runs.
        for (const auto& run : runs)
            if ((run.run_type == Run::RT_Iteration || run.aggregate_name == "median") && run.iterations > 0
                && run.counters.count ("per_sample") != 0)
                nsPerSample[run.run_name.str()] = run.counters.at ("per_sample").value * 1e9;
    }

    // One row per setting, instruction set and block size: ns per frame, the ratio to the bare
    // loop at that block size, and the fixed cost of one call that the two block sizes reveal:
    // with a call costing F + N p for N frames, F = (ns(64) - ns(512)) / (1/64 - 1/512). The
    // processor's fixed cost is budgeted at 50 ns per call on AVX2 and AVX-512; other
    // instruction sets are held to correctness only.
    void printSummary() const
    {
        std::printf ("\n%-34s %6s %10s %8s %15s\n", "stereo 48 kHz", "block", "ns/frame", "x bare", "fixed ns/call");
        for (const auto& [name, ns] : nsPerSample)
        {
            const auto slash = name.rfind ('/');
            const auto setting = name.substr (0, slash);
            const int block = std::stoi (name.substr (slash + 1));
            const double bare = find ("BareGainLoop", block);
            const double small = find (setting, 64);
            const double large = find (setting, 512);
            std::printf ("%-34s %6d %10.2f %8.2f", setting.c_str(), block, ns, bare > 0.0 ? ns / bare : 0.0);
            if (small > 0.0 && large > 0.0)
            {
                const double fixed = (small - large) / (1.0 / 64.0 - 1.0 / 512.0);
                std::printf (" %15.1f", fixed);
                if (setting.rfind ("ProcessBlock", 0) == 0
                    && (setting.find ("/AVX2") != std::string::npos || setting.find ("/AVX3") != std::string::npos))
                    std::printf ("  (budget 50: %s)", fixed <= 50.0 ? "met" : "missed");
            }
            std::printf ("\n");
        }
    }

private:
    double find (const std::string& setting, int block) const
    {
        const auto found = nsPerSample.find (setting + "/" + std::to_string (block));
        return found != nsPerSample.end() ? found->second : 0.0;
    }

    std::map<std::string, double> nsPerSample;
};

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // As most hosts run their audio threads: flush-to-zero and denormals-are-zero already set.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
