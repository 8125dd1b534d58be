#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace
{
constexpr int kBins = BrevinAudioProcessor::kNumBins;
}

TEST (Telemetry, StartsEmptyAtFullGainAndStopped)
{
    BrevinAudioProcessor p;
    for (int i = 0; i < kBins; ++i)
    {
        EXPECT_EQ (p.inputPeaks[i].load(), 0.0f);
        EXPECT_EQ (p.outputPeaks[i].load(), 0.0f);
    }
    EXPECT_EQ (p.displayPhase.load(), 0.0f);
    EXPECT_EQ (p.displayGain.load(), 1.0f);
    EXPECT_FALSE (p.displayPlaying.load());
}

TEST (Telemetry, BinsHoldThePeaksOfTheirLastPass)
{
    // Constant full-scale input, depth 0.5: every input peak is 1 and each output peak is the
    // largest gain the engine reached inside that bin.
    EngineFixture f;
    setParam (f.proc, "duckdepth", 0.5f);
    auto expected = f.expectedFrom (0.0);

    constexpr int kCycle = 24000; // one "1/4" cycle at 120 BPM and 48 kHz
    std::array<float, kBins> largestGain {};
    for (int block = 0; block < 2 * kCycle / 500; ++block)
    {
        // Half a sample off the grid, so no sample sits exactly on a bin edge where rounding
        // could put it on either side.
        f.head.ppq = (block * 500 + 0.5) / 24000.0;
        expected.phase = DuckEngine::phaseAtPosition (*f.head.ppq, 1.0);
        runBlock (f.proc, 500);
        for (int i = 0; i < 500; ++i)
        {
            const auto bin = static_cast<size_t> (DuckEngine::binForPhase (expected.phase));
            const float g = expected.next();
            if (block * 500 + i >= kCycle)
                largestGain[bin] = std::max (largestGain[bin], g);
        }
    }
    // The phase has just wrapped into bin 0, so bins 0..95 of the second pass are complete,
    // but bin 0 still shows its first pass; compare the others.
    for (int b = 1; b < kBins; ++b)
    {
        EXPECT_FLOAT_EQ (f.proc.inputPeaks[b].load(), 1.0f) << b;
        EXPECT_NEAR (f.proc.outputPeaks[b].load(), largestGain[static_cast<size_t> (b)], 1e-6f) << b;
        EXPECT_LE (f.proc.outputPeaks[b].load(), f.proc.inputPeaks[b].load());
    }
    EXPECT_NEAR (f.proc.outputPeaks[50].load(), 1.0f, 1e-4f); // resting part of the cycle
    EXPECT_LT (f.proc.outputPeaks[3].load(), 0.6f);           // just after the attack
}

TEST (Telemetry, PhaseToBin)
{
    const std::pair<double, int> cases[] = { { 0.0, 0 },  { 0.5, 48 }, { 0.999, 95 },        { 1.0, 95 },
                                             { 1.5, 95 }, { -0.2, 0 }, { std::nan (""), 0 }, { 1.0 / 96.0, 1 } };
    for (const auto& [phase, bin] : cases)
        EXPECT_EQ (DuckEngine::binForPhase (phase), bin) << phase;
}

TEST (Telemetry, ZeroSampleBlockUpdatesOnlyTheDisplayFields)
{
    EngineFixture f;
    runBlock (f.proc, 3000);
    std::array<float, kBins> before {};
    for (int b = 0; b < kBins; ++b)
        before[static_cast<size_t> (b)] = f.proc.outputPeaks[b].load();

    f.head.playing = false;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    f.proc.processBlock (empty, midi);
    EXPECT_FALSE (f.proc.displayPlaying.load());
    for (int b = 0; b < kBins; ++b)
        EXPECT_EQ (f.proc.outputPeaks[b].load(), before[static_cast<size_t> (b)]);
}

TEST (Telemetry, NoInputChannelsFillTheBinsWithZeros)
{
    EngineFixture f;
    for (int block = 0; block < 48; ++block)
    {
        f.head.ppq = block * 500 / 24000.0;
        runBlock (f.proc, 500);
    }
    ASSERT_GT (f.proc.inputPeaks[40].load(), 0.0f);

    for (int block = 48; block < 100; ++block)
    {
        f.head.ppq = block * 500 / 24000.0;
        juce::AudioBuffer<float> none (0, 500);
        juce::MidiBuffer midi;
        f.proc.processBlock (none, midi);
    }
    for (int b = 1; b < kBins; ++b)
    {
        EXPECT_EQ (f.proc.inputPeaks[b].load(), 0.0f) << b;
        EXPECT_EQ (f.proc.outputPeaks[b].load(), 0.0f) << b;
    }
}
