// Cost of the audio path: processBlock on stereo 48 kHz audio at two block sizes, with the
// default settings and with the heaviest ones (full depth, the longest release so powf runs on
// most samples), against a bare loop that copies both channels through a constant gain.
// After the table, a summary gives each figure in ns per stereo sample frame and as a ratio to
// the bare loop at the same block size.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

// Seconds per stereo sample frame.
void reportPerSample (benchmark::State& state, int blockSize)
{
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void processBlockBench (benchmark::State& state, bool heavy)
{
    const auto blockSize = static_cast<int> (state.range (0));
    BrevinAudioProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (kSampleRate, blockSize);
    if (heavy)
    {
        setParam (processor, "duckdepth", 1.0f);
        setParam (processor, "duckattack", 0.5f);
        setParam (processor, "duckrelease", 95.0f);
        setParam (processor, "duckshape", -1.0f);
    }

    const auto source = noiseBuffer (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double beatsPerBlock = 128.0 / 60.0 * blockSize / kSampleRate;
    for (auto _ : state)
    {
        // Fresh input every time: ducking the same buffer over and over would sink it to zero.
        buffer.makeCopyOf (source, true);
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

void ProcessBlockDefaults (benchmark::State& state) { processBlockBench (state, false); }
void ProcessBlockHeavy (benchmark::State& state) { processBlockBench (state, true); }
} // namespace

BENCHMARK (BareGainLoop)->Arg (64)->Arg (512);
BENCHMARK (ProcessBlockDefaults)->Arg (64)->Arg (512);
BENCHMARK (ProcessBlockHeavy)->Arg (64)->Arg (512);

// The console table as usual, then ns per sample and the engine / bare-loop ratio.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && run.counters.count ("per_sample") != 0)
                nsPerSample[run.benchmark_name()] = run.counters.at ("per_sample").value * 1e9;
    }

    void printSummary() const
    {
        std::printf ("\n%-28s %12s %10s\n", "stereo 48 kHz", "ns/sample", "x bare");
        for (const auto& [name, ns] : nsPerSample)
        {
            const auto block = name.substr (name.find ('/'));
            const auto bare = nsPerSample.find ("BareGainLoop" + block);
            const double ratio = bare != nsPerSample.end() && bare->second > 0.0 ? ns / bare->second : 0.0;
            std::printf ("%-28s %12.2f %10.2f\n", name.c_str(), ns, ratio);
        }
    }

private:
    std::map<std::string, double> nsPerSample;
};

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
