/*
 * Tests the ducking engine from its pure rules up to the processor under a scripted transport. The
 * first groups call DuckEngine's static functions directly: cycle shape and target gain against
 * hand-computed values, rate index clamping, cycle lengths and the smoothing coefficient. The rest
 * drive a BrevinAudioProcessor through EngineFixture and runBlock, setting parameters and the play
 * head's position, tempo and playing flag. They compare output samples, currentPhase, currentGain
 * and the display atomics with exact numbers or with the fixture's reference sequence. The last
 * group checks that PositionTracker keeps its own count unless the host's reading moves two ticks,
 * the tempo changes or the transport stops.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST (TargetRule, MatchesHandComputedGains)
{
    struct Case
    {
        const char* what;
        float depth, attack, release, shape, t, expected;
    };
    // The exponents tested below fit e^(−1.6·shape), so shape −0.4 gives e^0.64 ≈ 1.896.
    const float kDefault = std::exp (0.64f); // shape -0.4
    // With depth 0.8 the floor is 0.2. The attack runs linearly from 1 at t 0 to 0.2 at t 0.02, so
    // it reads 0.6 half way. The release runs from 0.02 to 0.47, and t 0.245 is its midpoint,
    // giving 1 − 0.8·(1 − 0.5^1.896).
    const Case cases[] = {
        { "cycle start", 0.8f, 2.0f, 45.0f, -0.4f, 0.0f, 1.0f },
        { "half way down the attack", 0.8f, 2.0f, 45.0f, -0.4f, 0.01f, 0.6f },
        { "bottom at the end of the attack", 0.8f, 2.0f, 45.0f, -0.4f, 0.02f, 0.2f },
        { "inside the release", 0.8f, 2.0f, 45.0f, -0.4f, 0.245f, 1.0f - 0.8f * (1.0f - std::pow (0.5f, kDefault)) },
        { "back at 1 after the release", 0.8f, 2.0f, 45.0f, -0.4f, 0.47f, 1.0f },
        { "resting", 0.8f, 2.0f, 45.0f, -0.4f, 0.9f, 1.0f },
        { "shape 0 recovers in a straight line", 1.0f, 10.0f, 40.0f, 0.0f, 0.3f, 0.5f },
        { "release capped at the cycle end", 1.0f, 20.0f, 95.0f, 0.0f, 0.6f, 0.5f },
        { "depth 0 never moves", 0.0f, 5.0f, 50.0f, 1.0f, 0.05f, 1.0f },
        { "depth 1 reaches silence", 1.0f, 5.0f, 50.0f, 0.0f, 0.05f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto shape = DuckEngine::makeCycleShape (c.depth, c.attack, c.release, c.shape);
        EXPECT_NEAR (DuckEngine::targetGain (c.t, shape), c.expected, 1e-5f) << c.what;
    }
}

TEST (TargetRule, ShapeExponentsAndSegmentBounds)
{
    // e^−1.6 ≈ 0.2019, e^0 = 1, e^1.6 ≈ 4.953 and e^0.64 ≈ 1.896.
    EXPECT_NEAR (DuckEngine::makeCycleShape (1, 2, 45, 1.0f).exponent, 0.2019f, 1e-4f);
    EXPECT_NEAR (DuckEngine::makeCycleShape (1, 2, 45, 0.0f).exponent, 1.0f, 1e-6f);
    EXPECT_NEAR (DuckEngine::makeCycleShape (1, 2, 45, -1.0f).exponent, 4.953f, 1e-3f);
    EXPECT_NEAR (DuckEngine::makeCycleShape (1, 2, 45, -0.4f).exponent, 1.896f, 1e-3f);

    // A 20% attack plus a 95% release would overrun the cycle, so the release is cut to 1 − 0.2 =
    // 0.8, and the gain is still rising at t 0.999.
    const auto capped = DuckEngine::makeCycleShape (1, 20, 95, 0);
    EXPECT_FLOAT_EQ (capped.attackEnd, 0.2f);
    EXPECT_FLOAT_EQ (capped.release, 0.8f);
    EXPECT_LT (DuckEngine::targetGain (0.999f, capped), 1.0f); // never rests at 1

    // At the shortest settings the release ends at 0.005 + 0.05 = 0.055, so t 0.056 is already
    // back at 1.
    const auto shortest = DuckEngine::makeCycleShape (1, 0.5f, 5, 0);
    EXPECT_FLOAT_EQ (shortest.attackEnd, 0.005f);
    EXPECT_FLOAT_EQ (shortest.release, 0.05f);
    EXPECT_FLOAT_EQ (DuckEngine::targetGain (0.056f, shortest), 1.0f);
}

TEST (TargetRule, RateIndexTruncatesAndClamps)
{
    // Fractions truncate (2.7 gives 2), values clamp to 0..4, NaN maps to 0 and +∞ to 4.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 2.7f, 2 },  { 3.999f, 3 },         { 4.0f, 4 },
                                            { 7.5f, 4 }, { -1.0f, 0 }, { std::nanf (""), 0 }, { INFINITY, 4 } };
    for (const auto& [raw, index] : cases)
        EXPECT_EQ (DuckEngine::rateIndex (raw), index) << raw;
    // The cycle halves with each index step from 4 beats at index 0: index 1 gives 2 beats, and
    // index 4 gives 0.25.
    EXPECT_EQ (DuckEngine::beatsPerCycle (1.0f), 2.0);
    EXPECT_EQ (DuckEngine::beatsPerCycle (4.0f), 0.25);
}

TEST (Smoother, CoefficientGivesA2msTimeConstant)
{
    // The values equal 1 − e^(−1/(0.002·rate)). At 48 kHz a 2 ms constant is 96 samples, and
    // e^(−1/96) ≈ 0.989637 gives 0.0103626.
    EXPECT_NEAR (DuckEngine::smoothingCoefficient (44100.0), 0.0112739f, 1e-7f);
    EXPECT_NEAR (DuckEngine::smoothingCoefficient (48000.0), 0.0103626f, 1e-7f);
    EXPECT_NEAR (DuckEngine::smoothingCoefficient (96000.0), 0.0051948f, 1e-7f);
}

TEST (Smoother, StepFromOneToZeroReaches0368After96Samples)
{
    // Depth 1 and the steepest shape with the transport placed exactly at the end of the attack:
    // the target is 0 from the first sample on, a clean step for the smoother.
    EngineFixture f;
    setParam (f.proc, "duckrate", 0.0f);
    setParam (f.proc, "duckdepth", 1.0f);
    setParam (f.proc, "duckattack", 0.5f);
    setParam (f.proc, "duckrelease", 95.0f);
    setParam (f.proc, "duckshape", -1.0f);
    // Rate 0 makes a 4-beat cycle, so a 0.5% attack ends at 0.02 beats, the position given here,
    // and the target is 0 from there on.
    f.head.ppq = 0.02;
    const auto out = runBlock (f.proc, 96);
    // After one 96-sample time constant, a step from 1 to 0 has decayed to e^−1 ≈ 0.368; the
    // second channel must match the first exactly.
    EXPECT_NEAR (out.getSample (0, 95), 0.368f, 0.001f);
    EXPECT_NEAR (out.getSample (1, 95), out.getSample (0, 95), 0.0f);
}

TEST (Transport, PositionSetsThePhaseAtTheBlockStart)
{
    struct Case
    {
        float rate;
        double ppq, phase;
    };
    // Phase is ppq over beatsPerCycle, wrapped into [0, 1). For example, 5 beats at rate 0 is
    // 1.25, giving 0.25; 1.1 at rate 4 is 4.4, giving 0.4; and −7 at rate 1 is −3.5, giving 0.5.
    const Case cases[] = { { 2, 0.0, 0.0 }, { 2, -0.5, 0.5 }, { 0, 5.0, 0.25 }, { 4, 1.1, 0.4 }, { 1, -7.0, 0.5 } };
    for (const auto& c : cases)
    {
        EngineFixture f;
        setParam (f.proc, "duckrate", c.rate);
        f.head.ppq = c.ppq;
        // A zero-length block is enough to take the position.
        runBlock (f.proc, 0);
        EXPECT_NEAR (f.proc.currentPhase(), c.phase, 1e-9) << c.ppq;
        EXPECT_NEAR (f.proc.displayPhase.load(), c.phase, 1e-6) << c.ppq;
        EXPECT_TRUE (f.proc.displayPlaying.load());
    }
}

TEST (Transport, FirstSampleAtPositionZeroHasFullGainThenDucks)
{
    EngineFixture f;
    const auto out = runBlock (f.proc, 960);
    // At position 0 the target is 1, and the smoother also starts at 1.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 1.0f);
    // The attack ends at 480 samples; the smoother trails the target by about 2 ms.
    EXPECT_LT (out.getSample (0, 480), 0.4f);
    // By sample 900 the gain rests on the default depth's floor of 1 − 0.8 = 0.2.
    EXPECT_NEAR (out.getSample (0, 900), 0.2f, 0.01f);
}

TEST (Transport, GainFollowsTheRuleSampleBySampleForEveryRateAndShape)
{
    for (float rate : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
        for (float shape : { -1.0f, -0.4f, 0.0f, 1.0f })
        {
            EngineFixture f;
            setParam (f.proc, "duckrate", rate);
            setParam (f.proc, "duckshape", shape);
            setParam (f.proc, "duckdepth", 0.9f);
            // Just over one "1/1" cycle at 120 BPM, started off the grid.
            EXPECT_LT (f.playAndCompare (3.3, 200, 512), 1e-5f) << "rate " << rate << " shape " << shape;
        }
}

TEST (Transport, NonIntegerTempoStaysOnTheGrid)
{
    EngineFixture f;
    setParam (f.proc, "duckrate", 3.0f);
    // The phase must stay on the reference over 300 blocks at a tempo that is not a whole number.
    EXPECT_LT (f.playAndCompare (1.5, 300, 441, 97.5), 1e-5f);
}

TEST (Transport, StoppedTransportFreeRunsFromWhereTheLastBlockEnded)
{
    EngineFixture f;
    auto expected = f.expectedFrom (0.25, 120.0);
    for (int block = 0; block < 40; ++block)
    {
        // Three blocks playing from 0.25, then stopped: the position a stopped host still
        // reports must not pull the cycle back.
        f.head.playing = block < 3;
        // While playing, ppq advances 512·120/(60·kRate) beats per block; once stopped the host
        // reports 0.0, and that reading must be ignored.
        f.head.ppq = block < 3 ? 0.25 + block * 512 * 120.0 / (60.0 * EngineFixture::kRate) : 0.0;
        const auto out = runBlock (f.proc, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (out.getSample (0, i), expected.next(), 1e-5f) << "block " << block;
    }
    EXPECT_FALSE (f.proc.displayPlaying.load());
}

TEST (Transport, TempoAndPositionFallBackWhenAbsentOrNonsense)
{
    // Each case: a first block at 100 BPM from position 0, then a block with the given reading;
    // the second block must use 100 BPM and continue the phase.
    struct Case
    {
        const char* what;
        bool present;
        std::optional<double> bpm, ppq;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "no position", false, 100.0, 0.0 },      { "no tempo", true, std::nullopt, std::nullopt },
        { "NaN tempo", true, nan, std::nullopt },  { "infinite tempo", true, inf, std::nullopt },
        { "zero tempo", true, 0.0, std::nullopt }, { "negative tempo", true, -90.0, std::nullopt },
        { "NaN position", true, 100.0, nan },      { "infinite position", true, 100.0, -inf },
    };
    for (const auto& c : cases)
    {
        EngineFixture f;
        // The reference keeps 100 BPM and continues the phase from block 0, so the second block's
        // bad reading must be dropped in favour of the last good one.
        auto expected = f.expectedFrom (0.0, 100.0);
        f.head.bpm = 100.0;
        for (int block = 0; block < 2; ++block)
        {
            if (block == 1)
            {
                f.head.present = c.present;
                f.head.bpm = c.bpm;
                f.head.ppq = c.ppq;
            }
            const auto out = runBlock (f.proc, 512);
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (out.getSample (0, i), expected.next(), 1e-5f) << c.what;
        }
        // The phase stays in [0, 1) even after NaN or infinite readings.
        EXPECT_GE (f.proc.currentPhase(), 0.0);
        EXPECT_LT (f.proc.currentPhase(), 1.0);
    }
}

TEST (Transport, WithoutAPlayHeadTheCycleRunsAt120)
{
    BrevinAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (int i = 0; i < 10; ++i)
        runBlock (p, 480);
    EXPECT_NEAR (p.currentPhase(), 0.2, 1e-9); // 4800 samples of a 24000-sample cycle
    EXPECT_FALSE (p.displayPlaying.load());
}

TEST (Transport, StandaloneDucksAt120AndReportsPlaying)
{
    // The wrapper type applies to this one construction and is reset at once, so later processors
    // are ordinary ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    BrevinAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ScriptedPlayHead head;
    head.bpm = 60.0;
    head.ppq = 0.3;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    runBlock (p, 4800);
    // The head claims 60 BPM at ppq 0.3, yet 4800 samples give phase 0.2, as with no play head.
    // The standalone ignores the head's tempo and position but still reports playing.
    EXPECT_NEAR (p.currentPhase(), 0.2, 1e-9);
    EXPECT_TRUE (p.displayPlaying.load());
}

TEST (Transport, ZeroSampleBlockTakesThePositionAndKeepsTheGain)
{
    EngineFixture f;
    f.head.ppq = 0.01;
    // 300 samples from 0.01 leave the gain part way down the duck.
    runBlock (f.proc, 300);
    const float gain = f.proc.currentGain();
    f.head.ppq = 0.5;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // An empty buffer processes no sample. The phase jumps to the new position 0.5, since the
    // default rate gives one beat per cycle, while the gain and its display value stay put.
    f.proc.processBlock (empty, midi);
    EXPECT_NEAR (f.proc.currentPhase(), 0.5, 1e-12);
    EXPECT_FLOAT_EQ (f.proc.displayPhase.load(), 0.5f);
    EXPECT_EQ (f.proc.currentGain(), gain);
    EXPECT_EQ (f.proc.displayGain.load(), gain);
}

TEST (Engine, DepthZeroPassesAudioUnchanged)
{
    EngineFixture f;
    // At depth 0 the output must be bit-identical to the input, not just close.
    setParam (f.proc, "duckdepth", 0.0f);
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    f.proc.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (Engine, SwitchingOffMidDuckGlidesBackWithoutAStep)
{
    EngineFixture f;
    setParam (f.proc, "duckdepth", 1.0f);
    // 600 samples into the default one-beat cycle is past the 480-sample attack.
    runBlock (f.proc, 600); // into the deepest part of the duck
    ASSERT_LT (f.proc.currentGain(), 0.2f);

    setParam (f.proc, "duckon", 0.0f);
    // Continues the transport where the first block ended, so only the switch-off changes the
    // target.
    f.head.ppq = 600 * 120.0 / (60.0 * EngineFixture::kRate);
    const auto out = runBlock (f.proc, 960);
    const float coeff = DuckEngine::smoothingCoefficient (EngineFixture::kRate);
    float previous = out.getSample (0, 0);
    for (int i = 1; i < 960; ++i)
    {
        // Each sample may rise by at most coeff·(1 − gain) ≤ coeff and may never fall, so the
        // return to 1 is a smooth climb.
        EXPECT_LE (out.getSample (0, i) - previous, coeff + 1e-6f);
        EXPECT_GE (out.getSample (0, i), previous);
        previous = out.getSample (0, i);
    }
    // 480 samples is five 96-sample time constants, leaving e^−5 ≈ 0.0067 of the gap.
    EXPECT_GT (out.getSample (0, 479), 0.99f); // within 10 ms
}

TEST (Engine, ChannelsBeyondTheInputsComeOutSilent)
{
    EngineFixture f;
    // Four channels filled with 0.5. The two beyond the stereo input must be cleared, while the
    // first two carry identical ducked audio.
    const auto out = runBlock (f.proc, 256, 4, 0.5f);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (out.getSample (0, i), out.getSample (1, i));
        EXPECT_GT (out.getSample (0, i), 0.0f);
        EXPECT_EQ (out.getSample (2, i), 0.0f);
        EXPECT_EQ (out.getSample (3, i), 0.0f);
    }
}

TEST (Engine, MonoLayoutDucksItsOneChannel)
{
    EngineFixture f;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The mono layout must be accepted, and prepareToPlay runs again after the change.
    ASSERT_TRUE (f.proc.setBusesLayout (mono));
    f.proc.prepareToPlay (EngineFixture::kRate, 512);
    auto expected = f.expectedFrom (0.0);
    const auto out = runBlock (f.proc, 1024, 1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (out.getSample (0, i), expected.next(), 1e-6f);
}

TEST (Engine, PrepareResetsTheSmootherButKeepsTheCycle)
{
    EngineFixture f;
    f.head.playing = false;
    runBlock (f.proc, 300);
    const double phase = f.proc.currentPhase();
    f.proc.prepareToPlay (44100.0, 256);
    EXPECT_EQ (f.proc.currentGain(), 1.0f);
    EXPECT_EQ (f.proc.currentPhase(), phase);
    // A NaN rate is not taken up and 44.1 kHz stays in use. 441 samples of a 22050-sample cycle
    // (one beat at 120 BPM) therefore move the stopped, free-running phase by 0.02.
    f.proc.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 256);
    runBlock (f.proc, 441);
    EXPECT_NEAR (f.proc.currentPhase(), phase + 441.0 / 22050.0, 1e-9); // still 44.1 kHz
}

TEST (PositionTracker, HoldsItsOwnPositionAgainstTickJitterOnly)
{
    // One host reports exact positions, the other the same positions rounded to 1/1920 quarter,
    // as some hosts do. The rounded one must give the exact one's output, while relocates, loops,
    // tempo changes and stop/start are taken at once (they land on ticks, so both hosts agree).
    constexpr double kTick = 1.0 / 1920.0;
    constexpr int kBlock = 1024;
    // Rounds to the nearest tick, so the jittery host is off by at most half a tick, below the
    // two-tick threshold.
    const auto snap = [] (double ppq) { return std::round (ppq / kTick) * kTick; };

    EngineFixture jittery, exact;
    setParam (jittery.proc, "duckrate", 4.0f);
    setParam (exact.proc, "duckrate", 4.0f);
    double ppq = 1.5, bpm = 97.5;
    bool playing = true;
    float worst = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        // Each event lands on a whole tick, so snapping leaves it unchanged and both hosts agree
        // there.
        switch (block)
        {
            case 20:
                ppq = snap (ppq) + 3 * kTick;
                break; // relocate by three ticks
            case 40:
                ppq = 2.0;
                break; // loop back
            case 60:
                ppq = snap (ppq);
                bpm = 131.0;
                break; // tempo change
            case 80:
                playing = false;
                break;
            case 84:
                playing = true;
                ppq = 7.125;
                break;
            default:
                break;
        }
        for (auto* f : { &jittery, &exact })
        {
            f->head.playing = playing;
            f->head.bpm = bpm;
        }
        exact.head.ppq = ppq;
        jittery.head.ppq = snap (ppq);
        const auto a = runBlock (jittery.proc, kBlock);
        const auto b = runBlock (exact.proc, kBlock);
        for (int i = 0; i < kBlock; ++i)
            worst = std::max (worst, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        // The shared position advances only while playing, by kBlock·bpm/(60·kRate) beats per
        // block.
        if (playing)
            ppq += kBlock * bpm / (60.0 * EngineFixture::kRate);
    }
    EXPECT_LT (worst, 1e-5f);
}

TEST (PositionTracker, TakesTheHostsPositionOnceItMovesTwoTicks)
{
    DuckEngine::PositionTracker t;
    const double tick = 1.0 / 1920.0;
    // A first reading is taken as it is.
    EXPECT_EQ (t.resolve (true, 1.0, 120.0), 1.0);
    // 480·120/(60·48000) = 0.02 beat.
    t.advance (480, 120.0, 48000.0); // expects 1.02
    // Only 1.8 ticks off, under two ticks, so the tracker keeps its own 1.02.
    EXPECT_DOUBLE_EQ (t.resolve (true, 1.02 + 0.9 * 2 * tick, 120.0), 1.02);
    t.advance (480, 120.0, 48000.0);
    // Four ticks off, so the host's reading wins.
    EXPECT_DOUBLE_EQ (t.resolve (true, 1.04 + 2.0 * 2 * tick, 120.0), 1.04 + 2.0 * 2 * tick);
    t.advance (480, 120.0, 48000.0);
    // Only 0.1 tick off, but the tempo changed from 120 to 121, so the host's reading is taken.
    EXPECT_DOUBLE_EQ (t.resolve (true, 1.06 + 4 * tick + tick * 0.1, 121.0), 1.06 + 4 * tick + tick * 0.1);
    // While stopped, the host's reading is returned as it stands.
    EXPECT_EQ (t.resolve (false, 0.0, 121.0), 0.0);
    // On restart the host's position is taken, however far it is from the last one.
    EXPECT_EQ (t.resolve (true, 3.0, 121.0), 3.0);
}
