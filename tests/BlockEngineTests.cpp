/*
 * Checks the vectorised block engine against a per-sample reference loop on every instruction set
 * the engine reports as available. Each scenario feeds the same generated input block by block
 * into the engine and into two reference loops, one smoothing in double and one in float. A script
 * can relocate the phase, change tempo, automate depth and shape, or switch ducking off. After
 * every block the test compares output samples, phase, current bin, smoothed gain and per-bin
 * peaks. Separate tests cover target selection, the target-gain formula against powf, the error
 * bound of the release series and non-finite input.
 */
#include "BlockEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace DuckEngine;

namespace
{
// How far the block engine may be from the per-sample rule, per output sample and per peak, for
// input within +-1.
constexpr float kTolerance = 2e-6f;

// The target rule as the per-sample engine computed it, with the C library's powf.
float referenceTarget (float t, const CycleShape& s)
{
    // Falls linearly from 1 to 1 - depth over the attack. For example, depth 0.8 at half of
    // attackEnd gives 0.6. The release then climbs back along a power curve, and the rest of the
    // cycle sits at 1.
    if (t < s.attackEnd)
        return 1.0f - s.depth * (t / s.attackEnd);
    if (t < s.releaseEnd)
        return 1.0f - s.depth * (1.0f - std::pow ((t - s.attackEnd) / s.release, s.exponent));
    return 1.0f;
}

// The per-sample loop the block engine replaced, kept as the reference. `Gain` is the type the
// smoother runs in: float as it shipped, double for the same rule without the float smoother's
// rounding (which stalls it up to 2^-25 / c short of a steady target).
template <typename Gain>
struct ReferenceEngine
{
    // The phase lies in [0, 1) and is wrapped by a single subtraction after each step.
    double phase = 0.0;
    Gain gain = 1;
    int bin = 0;
    float binOutputPeak = 0.0f;
    float binInputPeak = 0.0f;
    // These hold the peaks of bins already left behind. A slot is written only when the phase
    // moves into a different bin; the bin in progress lives in binOutputPeak and binInputPeak.
    std::array<float, kNumBins> outputPeaks {};
    std::array<float, kNumBins> inputPeaks {};

    void process (const CycleShape& cycle, bool on, double increment, float coeff, float* const* channels,
                  int numChannels, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The target comes from the phase before this sample's step. The one-pole smoother
            // then moves gain a fraction coeff of the way toward it: gain 1, target 0.2 and coeff
            // 0.01 give 0.992.
            const float target = on ? referenceTarget (static_cast<float> (phase), cycle) : 1.0f;
            gain += (target - gain) * static_cast<Gain> (coeff);
            // The product is always taken in float, so the double reference differs from the float
            // one only in the smoother's state.
            const auto applied = static_cast<float> (gain);

            float inPeak = 0.0f;
            float outPeak = 0.0f;
            for (int c = 0; c < numChannels; ++c)
            {
                const float x = channels[c][i];
                const float y = x * applied;
                channels[c][i] = y;
                // std::max keeps its first argument when comparing with NaN fails, so a NaN sample
                // never becomes a peak, while an infinity does.
                inPeak = std::max (inPeak, std::abs (x));
                outPeak = std::max (outPeak, std::abs (y));
            }

            // The sample belongs to the bin of the phase it was processed at. On entering a new
            // bin, the old bin's peaks are stored and the new bin starts from this sample alone.
            if (const int b = binForPhase (phase); b != bin)
            {
                outputPeaks[static_cast<size_t> (bin)] = binOutputPeak;
                inputPeaks[static_cast<size_t> (bin)] = binInputPeak;
                bin = b;
                binOutputPeak = outPeak;
                binInputPeak = inPeak;
            }
            else
            {
                binOutputPeak = std::max (binOutputPeak, outPeak);
                binInputPeak = std::max (binInputPeak, inPeak);
            }

            // A single subtraction wraps correctly only while the increment stays below 1.
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }
};

// Input whose magnitude climbs through 997 steps and starts again, with scattered signs: a bin's
// input peak is then mostly its last sample, so a sample put in the wrong bin shows in the peaks.
float inputSample (long index, int channel)
{
    // The magnitude runs 1/997, 2/997, ... up to 1 at index 996 and drops back to 1/997 at index
    // 997. The sign comes from one bit of a hash of index and channel, and channel 1 is scaled to
    // three quarters.
    const float magnitude = static_cast<float> (index % 997 + 1) / 997.0f;
    const auto hash = static_cast<uint32_t> (index) * 2654435761u + static_cast<uint32_t> (channel) * 40503u;
    return ((hash >> 16) & 1 ? -1.0f : 1.0f) * magnitude * (channel == 0 ? 1.0f : 0.75f);
}

// These are the per-block host conditions a script may change. jumpTo is cleared before every
// script call, while on, bpm, depth and shape carry over from block to block.
struct Transport
{
    std::optional<double> jumpTo; // the host relocates: the phase at the block start
    bool on = true;
    double bpm = 120.0;
    std::optional<float> depth, shape; // automation: the scenario's value when empty
};

// The largest output difference from the per-sample loop (in double) that the comparisons saw.
struct LargestDifference
{
    double value = 0.0;
    std::string where;
};

// Each field's default is the baseline a named scenario departs from.
struct Scenario
{
    explicit Scenario (std::string what) : name (std::move (what)) {}

    std::string name;
    double sampleRate = 48000.0;
    int rate = 2;
    float depth = 0.8f, attack = 2.0f, release = 45.0f, shape = -0.4f;
    int numChannels = 2;
    std::vector<int> blockSizes { 512 }; // repeated
    // This is the total length; the last block is cut short to end exactly here.
    long numSamples = 30000;
    // Changes the transport before a block, given the block's number.
    std::function<void (int, Transport&)> script;
    // Depth 0: the output must equal the input bit for bit.
    bool identity = false;
};

double cycleSamples (const Scenario& s, double bpm = 120.0)
{
    // With the default rate 2, where a cycle is 24000 samples at 120 BPM and 48 kHz (one beat),
    // this gives 1 * 60 / 120 * 48000 = 24000.
    return kBeatsPerCycle[s.rate] * 60.0 / bpm * s.sampleRate;
}

std::string describe (const Scenario& s, int64_t target, int block)
{
    return s.name + " on " + BlockEngine::targetName (target) + ", block " + std::to_string (block);
}

// Runs the scenario through the block engine on one instruction set and through both reference
// loops, comparing after every block.
void compareWithReference (const Scenario& s, int64_t target, LargestDifference& largest)
{
    BlockEngine engine;
    ASSERT_TRUE (engine.useTarget (target));
    engine.prepare (s.sampleRate);
    const float coeff = engine.coefficient();
    // Both reference loops receive this same coefficient, so any output difference comes from the
    // engine's arithmetic and not from the smoothing rate.
    ASSERT_EQ (coeff, smoothingCoefficient (s.sampleRate));
    // This is the extra allowance granted only in the comparison with the float-smoothed loop.
    const float floatSmootherRounding = std::ldexp (1.0f, -25) / coeff;

    BlockState state;
    // These receive the engine's published peaks for completed bins; the reference loops keep
    // theirs in plain arrays.
    std::array<std::atomic<float>, kNumBins> outputPeaks {}, inputPeaks {};
    ReferenceEngine<double> exact;
    ReferenceEngine<float> shipped;
    const double beats = kBeatsPerCycle[s.rate];

    const auto channelCount = static_cast<size_t> (s.numChannels);
    std::vector<std::vector<float>> engineAudio (channelCount), exactAudio (channelCount), shippedAudio (channelCount);
    Transport transport;
    long done = 0;
    for (int block = 0; done < s.numSamples; ++block)
    {
        // Block sizes cycle through the list. With { 480, 10800, 12720 }, block 3 is 480 again,
        // and the final block is trimmed to the samples that remain.
        const int size = static_cast<int> (
            std::min<long> (s.blockSizes[static_cast<size_t> (block) % s.blockSizes.size()], s.numSamples - done));
        transport.jumpTo.reset();
        if (s.script)
            s.script (block, transport);
        if (transport.jumpTo)
            state.phase = exact.phase = shipped.phase = *transport.jumpTo;
        const double increment = phaseIncrement (transport.bpm, beats, s.sampleRate);
        const auto cycle = makeCycleShape (transport.depth.value_or (s.depth), s.attack, s.release,
                                           transport.shape.value_or (s.shape));

        std::vector<float*> engineChannels, exactChannels, shippedChannels;
        for (size_t c = 0; c < channelCount; ++c)
        {
            // The three buffers get identical input, which each processor then overwrites in
            // place.
            for (auto* audio : { &engineAudio[c], &exactAudio[c], &shippedAudio[c] })
            {
                audio->resize (static_cast<size_t> (size));
                for (int i = 0; i < size; ++i)
                    (*audio)[static_cast<size_t> (i)] = inputSample (done + i, static_cast<int> (c));
            }
            engineChannels.push_back (engineAudio[c].data());
            exactChannels.push_back (exactAudio[c].data());
            shippedChannels.push_back (shippedAudio[c].data());
        }

        engine.process (cycle, transport.on, increment, engineChannels.data(), s.numChannels, size, state,
                        { outputPeaks.data(), inputPeaks.data() });
        exact.process (cycle, transport.on, increment, coeff, exactChannels.data(), s.numChannels, size);
        shipped.process (cycle, transport.on, increment, coeff, shippedChannels.data(), s.numChannels, size);

        const auto where = describe (s, target, block);
        for (size_t c = 0; c < channelCount; ++c)
            for (size_t i = 0; i < static_cast<size_t> (size); ++i)
            {
                const float y = engineAudio[c][i];
                ASSERT_NEAR (y, exactAudio[c][i], kTolerance) << where << ", sample " << i;
                // This records the worst difference from the double loop over every target and
                // scenario, for the summary line.
                if (const double difference = std::abs (static_cast<double> (y) - exactAudio[c][i]);
                    difference > largest.value)
                    largest = { difference, where };
                ASSERT_NEAR (y, shippedAudio[c][i], kTolerance + floatSmootherRounding) << where << ", sample " << i;
                if (s.identity)
                {
                    ASSERT_EQ (y, inputSample (done + static_cast<long> (i), static_cast<int> (c))) << where;
                }
            }

        // The phase is stepped exactly as the per-sample loop steps it, so the bins agree too.
        ASSERT_EQ (state.phase, exact.phase) << where;
        ASSERT_EQ (state.currentBin, exact.bin) << where;
        ASSERT_NEAR (state.smoothedGain, exact.gain, kTolerance) << where;
        // Input peaks are never scaled by the gain, so they must match exactly; output peaks pass
        // through the gain arithmetic and get the tolerance.
        ASSERT_EQ (state.binInputPeak(), exact.binInputPeak) << where;
        ASSERT_NEAR (state.binOutputPeak(), exact.binOutputPeak, kTolerance) << where;
        for (size_t b = 0; b < static_cast<size_t> (kNumBins); ++b)
        {
            ASSERT_EQ (inputPeaks[b].load(), exact.inputPeaks[b]) << where << ", bin " << b;
            ASSERT_NEAR (outputPeaks[b].load(), exact.outputPeaks[b], kTolerance) << where << ", bin " << b;
        }
        done += size;
    }
}

std::vector<int64_t> availableTargets()
{
    std::vector<int64_t> targets;
    // The loop tests each of the 64 bits of the engine's mask and stops when the bit shifts out to
    // 0. Each set bit is one target, in order from the lowest bit.
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
        if ((static_cast<uint64_t> (BlockEngine::availableTargets()) & bit) != 0)
            targets.push_back (static_cast<int64_t> (bit));
    return targets;
}

void compareOnEveryTarget (const std::vector<Scenario>& scenarios)
{
    LargestDifference largest;
    for (const auto target : availableTargets())
        for (const auto& s : scenarios)
        {
            compareWithReference (s, target, largest);
            // An ASSERT inside compareWithReference returns only from that helper, so this check
            // stops the remaining targets and scenarios after the first fatal failure.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    std::printf ("largest difference from the per-sample loop: %.3g (%s)\n", largest.value, largest.where.c_str());
}

// Restores the default instruction set when a test that changed it ends.
struct DefaultTargetGuard
{
    // A freshly constructed engine reports the process default, which is the value saved here and
    // restored on exit.
    const int64_t saved = BlockEngine().target();
    ~DefaultTargetGuard() { BlockEngine::setDefaultTarget (saved); }
};
} // namespace

TEST (BlockEngine, OffersTheBestTargetFirstAndAlwaysTheBaseline)
{
    const auto targets = availableTargets();
    ASSERT_FALSE (targets.empty());
    EXPECT_EQ (BlockEngine().target(), targets.front()); // lower bits are better instruction sets
    BlockEngine engine;
    // Zero and a bit with no instruction set behind it are both refused, and the next check shows
    // a refusal leaves the engine's target as it was.
    EXPECT_FALSE (engine.useTarget (0));
    EXPECT_FALSE (engine.useTarget (int64_t { 1 } << 20)); // no instruction set
    EXPECT_EQ (engine.target(), targets.front());
}

TEST (BlockEngine, TargetGainMatchesThePowfRuleOnEveryTarget)
{
    DefaultTargetGuard guard;
    // The rows cover the extremes of depth, attack, release and shape, including depth 0 and an
    // attack longer than the release.
    const float limits[][4] = {
        // depth, attack, release, shape
        { 0.8f, 2.0f, 45.0f, -0.4f }, { 1.0f, 0.5f, 5.0f, -1.0f },  { 1.0f, 20.0f, 5.0f, -1.0f },
        { 1.0f, 20.0f, 95.0f, 1.0f }, { 0.5f, 10.0f, 40.0f, 0.0f }, { 0.0f, 5.0f, 50.0f, 1.0f },
    };
    for (const auto target : availableTargets())
    {
        ASSERT_TRUE (BlockEngine::setDefaultTarget (target));
        for (const auto& l : limits)
        {
            const auto cycle = makeCycleShape (l[0], l[1], l[2], l[3]);
            float worst = 0.0f;
            for (int i = 0; i <= 20000; ++i)
            {
                // The test samples 20001 evenly spaced phases from 0 through 1 inclusive.
                const float t = static_cast<float> (i) / 20000.0f;
                worst = std::max (worst, std::abs (targetGain (t, cycle) - referenceTarget (t, cycle)));
            }
            // The segment ends themselves, where a float comparison decides.
            for (const float t : { cycle.attackEnd, std::nextafter (cycle.attackEnd, 0.0f), cycle.releaseEnd,
                                   std::nextafter (cycle.releaseEnd, 0.0f) })
                worst = std::max (worst, std::abs (targetGain (t, cycle) - referenceTarget (t, cycle)));
            EXPECT_LT (worst, 5e-7f) << BlockEngine::targetName (target) << " shape " << l[3];
        }
    }
}

TEST (BlockEngine, ReleaseSeriesHoldsWithinItsReach)
{
    // The binomial series stands in for (1 + x)^k (in units of the centre's power U^k) wherever
    // |x| <= reach: the bound on the terms it leaves out must hold for every bend, including the
    // near-integer exponents where the next term almost vanishes.
    using Series = BlockEngine::ReleaseSeries;
    // This steps through 33 bends from -1 to 1; 1/16 is exact in float, so both ends are hit
    // exactly.
    for (float shape = -1.0f; shape <= 1.0f; shape += 0.0625f)
    {
        Series series;
        const float k = makeCycleShape (1.0f, 2.0f, 45.0f, shape).exponent;
        series.setExponent (k);
        // Each bend's reach must fall between 0.01 and 0.1.
        ASSERT_GT (series.reach, 0.01) << shape;
        ASSERT_LE (series.reach, 0.1) << shape;
        double worst = 0.0;
        for (int step = -1000; step <= 1000; ++step)
        {
            const double x = series.reach * step / 1000.0;
            double sum = 0.0;
            // Horner's rule runs from the highest coefficient down, evaluating the truncated
            // series at x; the test then compares it with double pow.
            for (int i = Series::kTerms - 1; i >= 0; --i)
                sum = sum * x + series.binomial[i];
            worst = std::max (worst, std::abs (sum - std::pow (1.0 + x, static_cast<double> (k))));
        }
        EXPECT_LE (worst, Series::kSeriesError) << "shape " << shape << ", k " << k << ", reach " << series.reach;
    }
}

TEST (BlockEngineReference, SettingsAcrossTheirRanges)
{
    std::vector<Scenario> scenarios;
    scenarios.push_back (Scenario ("defaults, stereo 48 kHz, blocks of 512"));
    // Each rate gets one scenario at its harshest settings, run 5% past one cycle so the wrap back
    // to phase 0 is crossed.
    for (int rate = 0; rate < kNumRates; ++rate)
    {
        Scenario s ("rate " + std::to_string (rate) + ", depth 1, longest release, shape -1");
        s.rate = rate;
        s.depth = 1.0f;
        s.attack = 0.5f;
        s.release = 95.0f;
        s.shape = -1.0f;
        // 333 does not divide the cycle, so block edges land at varying phases.
        s.blockSizes = { 333 };
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.05);
        scenarios.push_back (s);
    }
    for (const float shape : { -1.0f, 0.0f, 1.0f })
    {
        // The longest attack and the shortest release: the steepest recovery, where the float
        // phase decides most.
        Scenario s ("attack 20, release 5, shape " + std::to_string (shape) + ", blocks of 64");
        s.depth = 1.0f;
        s.attack = 20.0f;
        s.release = 5.0f;
        s.shape = shape;
        s.blockSizes = { 64 };
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.1);
        scenarios.push_back (s);
    }
    for (const float shape : { -0.7f, 0.35f })
    {
        // Long recoveries with bends between the extremes, where the gain follows the power curve
        // in long stretches.
        Scenario s ("release 70, shape " + std::to_string (shape) + ", 1/2, 96 kHz, blocks of 512");
        s.sampleRate = 96000.0;
        s.rate = 1;
        s.depth = 0.9f;
        s.release = 70.0f;
        s.shape = shape;
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.05);
        scenarios.push_back (s);
    }
    {
        // Takes the longest attack and release at shape 1 in 4096-sample blocks, running 30% past
        // a cycle.
        Scenario s ("release capped, never at rest, 96 kHz, blocks of 4096");
        s.sampleRate = 96000.0;
        s.attack = 20.0f;
        s.release = 95.0f;
        s.shape = 1.0f;
        s.blockSizes = { 4096 };
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.3);
        scenarios.push_back (s);
    }
    {
        // Blocks of 3 put a block edge within a sample or two of every segment end and bin edge.
        Scenario s ("shortest attack and release, mono 44.1 kHz, blocks of 3");
        s.sampleRate = 44100.0;
        s.rate = 3;
        s.depth = 1.0f;
        s.attack = 0.5f;
        s.release = 5.0f;
        s.numChannels = 1;
        s.blockSizes = { 3 };
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.1);
        scenarios.push_back (s);
    }
    {
        // With one-sample blocks, every sample crosses the block-entry path.
        Scenario s ("single-sample blocks, 1/16");
        s.rate = 4;
        s.blockSizes = { 1 };
        s.numSamples = static_cast<long> (cycleSamples (s) * 1.1);
        scenarios.push_back (s);
    }
    {
        // Cycling through block sizes 1, 64 and 333 checks that depth 0 is bit-exact for every
        // block length, not only on aligned ones.
        Scenario s ("depth 0 passes the input unchanged");
        s.depth = 0.0f;
        s.blockSizes = { 1, 64, 333 };
        s.identity = true;
        scenarios.push_back (s);
    }
    {
        // With zero channels, only the phase, the bins and the zero peaks are left to compare.
        Scenario s ("no channels: the cycle runs, the bins fill with zeros");
        s.numChannels = 0;
        s.rate = 4;
        s.numSamples = 13000;
        scenarios.push_back (s);
    }
    compareOnEveryTarget (scenarios);
}

TEST (BlockEngineReference, BlocksOnBoundariesJumpsTempoAndSwitching)
{
    // At 120 BPM and 48 kHz a "1/4" cycle is 24000 samples and a bin 250, and the default
    // attack and release end on samples 480 and 11280: these blocks start on the attack end, the
    // release end, the wrap and every bin edge.
    std::vector<Scenario> scenarios;
    {
        Scenario s ("blocks ending on the attack end, the release end and the wrap");
        // The cumulative ends are 480 (the attack end), 480 + 10800 = 11280 (the release end) and
        // 11280 + 12720 = 24000 (the wrap), repeated over two cycles.
        s.blockSizes = { 480, 10800, 12720 };
        s.numSamples = 2 * 24000;
        scenarios.push_back (s);
    }
    {
        Scenario s ("blocks of one bin");
        s.blockSizes = { 250 };
        // That is 98 blocks of 250, one per bin through a whole cycle and two more past the wrap.
        s.numSamples = 24500;
        scenarios.push_back (s);
    }
    {
        Scenario s ("jumps onto boundaries, loops back, random relocates");
        s.blockSizes = { 256, 100, 700 };
        s.numSamples = 60000;
        const auto cycle = makeCycleShape (s.depth, s.attack, s.release, s.shape);
        s.script = [cycle] (int block, Transport& t) {
            // With 24000 / 250 = 96 bins per cycle, 47/96 is a bin edge. The targets also include
            // the segment ends, the last double below 1 and the float just below attackEnd.
            const double targets[] = { cycle.attackEnd,
                                       cycle.releaseEnd,
                                       0.5,
                                       0.0,
                                       47.0 / 96.0,
                                       std::nextafter (1.0, 0.0),
                                       std::nextafter (static_cast<double> (cycle.attackEnd), 0.0) };
            // Blocks 1, 6, 11, ... jump to the boundary list in turn. Other blocks with block % 7
            // == 3 jump to a scattered phase: block 3 gives fmod(1.1459, 1) = 0.1459. Block 31
            // satisfies both conditions and takes the first branch.
            if (block % 5 == 1)
                t.jumpTo = targets[static_cast<size_t> (block / 5) % std::size (targets)];
            else if (block % 7 == 3)
                t.jumpTo = std::fmod (block * 0.3819660112501051, 1.0);
        };
        scenarios.push_back (s);
    }
    {
        Scenario s ("tempo changes and a frozen cycle while free-running");
        s.blockSizes = { 512, 77 };
        s.numSamples = 40000;
        s.script = [] (int block, Transport& t) {
            // The tempo changes every four blocks, and the scenario uses 0 BPM as its frozen
            // cycle.
            const double tempos[] = { 120.0, 0.0, 97.5, 174.0, 60.0 };
            t.bpm = tempos[static_cast<size_t> (block / 4) % std::size (tempos)];
        };
        scenarios.push_back (s);
    }
    {
        Scenario s ("tempo changes in the middle of a long recovery");
        s.depth = 1.0f;
        s.release = 90.0f;
        s.shape = -1.0f;
        s.blockSizes = { 128, 45 };
        s.numSamples = 60000;
        // The tempo alternates every 25 blocks between 120 and 131 BPM.
        s.script = [] (int block, Transport& t) { t.bpm = block % 50 < 25 ? 120.0 : 131.0; };
        scenarios.push_back (s);
    }
    {
        Scenario s ("depth and shape automated block by block");
        s.release = 80.0f;
        s.blockSizes = { 64, 190 };
        s.numSamples = 50000;
        s.script = [] (int block, Transport& t) {
            // Depth follows a sine between 0 and 1. Shape climbs from -0.8 to -0.61 over 20
            // blocks, then holds at 0.6 for the next 20.
            t.depth = 0.5f + 0.5f * std::sin (static_cast<float> (block) * 0.05f);
            t.shape = block % 40 < 20 ? -0.8f + 0.01f * static_cast<float> (block % 20) : 0.6f;
        };
        scenarios.push_back (s);
    }
    {
        Scenario s ("switching off and on mid-duck, depth 1");
        s.depth = 1.0f;
        s.rate = 3;
        s.blockSizes = { 200, 31 };
        s.numSamples = 30000;
        // The engine is on for three blocks, off for three, and so on, so switching happens while
        // the gain is anywhere in the cycle.
        s.script = [] (int block, Transport& t) { t.on = (block / 3) % 2 == 0; };
        scenarios.push_back (s);
    }
    compareOnEveryTarget (scenarios);
}

TEST (BlockEngineReference, NonFiniteInputGivesWhatTheLoopGave)
{
    // NaN stays NaN and counts for no peak; infinity passes with its sign and is a peak.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f };
    for (const auto target : availableTargets())
    {
        BlockEngine engine;
        ASSERT_TRUE (engine.useTarget (target));
        engine.prepare (48000.0);
        BlockState state;
        std::array<std::atomic<float>, kNumBins> outputPeaks {}, inputPeaks {};
        ReferenceEngine<double> exact;
        const auto cycle = makeCycleShape (1.0f, 2.0f, 45.0f, 0.0f);
        for (int block = 0; block < 40; ++block)
        {
            std::vector<float> input (600);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = i % 37 == static_cast<size_t> (block) % 37 ? specials[(i + static_cast<size_t> (block)) % 4]
                                                                      : inputSample (static_cast<long> (i), 0);
            auto audio = input;
            auto reference = input;
            float* engineChannel = audio.data();
            float* exactChannel = reference.data();
            // An increment of 1/6000 makes a 6000-sample cycle, so the 40 blocks of 600 cover four
            // full cycles.
            engine.process (cycle, true, 1.0 / 6000.0, &engineChannel, 1, 600, state,
                            { outputPeaks.data(), inputPeaks.data() });
            exact.process (cycle, true, 1.0 / 6000.0, engine.coefficient(), &exactChannel, 1, 600);
            for (size_t i = 0; i < audio.size(); ++i)
            {
                // NaN can only be checked as NaN and infinities must match exactly; finite values
                // get a tolerance scaled by the input's size, since 1e30 exceeds the +-1 range
                // kTolerance is meant for.
                if (std::isnan (reference[i]))
                    ASSERT_TRUE (std::isnan (audio[i])) << i;
                else if (std::isinf (reference[i]))
                    ASSERT_EQ (audio[i], reference[i]) << i;
                else
                    ASSERT_NEAR (audio[i], reference[i], kTolerance * std::max (1.0f, std::abs (input[i]))) << i;
            }
            for (size_t b = 0; b < static_cast<size_t> (kNumBins); ++b)
            {
                const float expected = exact.outputPeaks[b];
                ASSERT_EQ (inputPeaks[b].load(), exact.inputPeaks[b])
                    << BlockEngine::targetName (target) << " bin " << b;
                // An infinite output peak must be reproduced exactly; finite peaks get a tolerance
                // scaled the same way.
                if (std::isinf (expected))
                    ASSERT_EQ (outputPeaks[b].load(), expected) << BlockEngine::targetName (target) << " bin " << b;
                else
                    ASSERT_NEAR (outputPeaks[b].load(), expected, kTolerance * std::max (1.0f, expected))
                        << BlockEngine::targetName (target) << " bin " << b;
            }
        }
    }
}
