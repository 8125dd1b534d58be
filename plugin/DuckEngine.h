#pragma once

#include "FloatCompare.h"

#include <cmath>
#include <cstdint>

// The ducking rules, free of JUCE and of any GUI code: the block engine runs them and the duck
// view draws the same functions, so what the user sees is what the audio gets.
namespace DuckEngine
{
constexpr int kNumRates = 5;
constexpr int kNumBins = 96;

// The rate choices as the user sees them, and the quarter-note beats in one cycle of each.
constexpr const char* kRateNames[kNumRates] = { "1/1", "1/2", "1/4", "1/8", "1/16" };
constexpr double kBeatsPerCycle[kNumRates] = { 4.0, 2.0, 1.0, 0.5, 0.25 };

// The rate parameter's raw value truncated toward zero and clamped to 0..4 (NaN counts as 0).
inline int rateIndex (float rawRate) noexcept
{
    if (! (rawRate > 0.0f))
        return 0;
    if (rawRate >= static_cast<float> (kNumRates - 1))
        return kNumRates - 1;
    return static_cast<int> (rawRate);
}

inline double beatsPerCycle (float rawRate) noexcept
{
    return kBeatsPerCycle[rateIndex (rawRate)];
}

// One cycle's envelope, from the parameters in their own units.
struct CycleShape
{
    float attackEnd;  // a: share of the cycle spent falling
    float release;    // r: share of the cycle spent recovering
    float releaseEnd; // e = a + r
    float exponent;   // k: bend of the recovery
    float depth;      // D: how far the gain falls
};

CycleShape makeCycleShape (float depth, float attackPercent, float releasePercent, float shape) noexcept;

// makeCycleShape for parameters that mostly stay put from block to block: the shape is made
// again only when one of them changes.
class CycleShapeCache
{
public:
    const CycleShape& get (float depth, float attackPercent, float releasePercent, float shape) noexcept;

private:
    float made[4] {};
    bool valid = false;
    CycleShape cycle {};
};

// The parts of a cycle: the gain falls over the attack, climbs back over the release, rests at 1.
enum class Stage
{
    attack,
    release,
    rest
};

inline Stage stageAt (float t, const CycleShape& s) noexcept
{
    return t < s.attackEnd ? Stage::attack : t < s.releaseEnd ? Stage::release : Stage::rest;
}

// The gain at cycle position t (0..1): falls linearly to 1 - D over the attack, climbs back along
// a power curve over the release, then rests at 1. Computed by the block engine's own vector code
// (BlockEngine.cpp), so the view draws exactly what the audio gets.
float targetGain (float t, const CycleShape& s) noexcept;

// One-pole smoother coefficient for a 2 ms time constant at the given sample rate.
float smoothingCoefficient (double sampleRate) noexcept;

// The telemetry bin of a phase; always within 0..kNumBins-1, whatever the phase.
inline int binForPhase (double phase) noexcept
{
    if (! (phase > 0.0))
        return 0;
    const double scaled = phase * kNumBins;
    return scaled < kNumBins - 1 ? static_cast<int> (scaled) : kNumBins - 1;
}

// Wraps any finite value into [0, 1); a non-finite value gives 0.
inline double wrapPhase (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;
    double p = x - std::trunc (x);
    if (p < 0.0)
        p += 1.0;
    // A tiny negative remainder rounds up to exactly 1 when 1 is added.
    return p < 1.0 ? p : 0.0;
}

// Cycle phase of a host position in quarter notes, for a cycle of the given length in beats.
inline double phaseAtPosition (double ppq, double beats) noexcept
{
    return wrapPhase (ppq / beats);
}

// Fraction of a cycle that one sample covers, reduced to [0, 1) since whole cycles do not move
// the phase; 0 when tempo or sample rate make no sense.
inline double phaseIncrement (double bpm, double beats, double sampleRate) noexcept
{
    const double inc = bpm / (beats * (sampleRate * 60.0));
    if (! std::isfinite (inc) || inc <= 0.0)
        return 0.0;
    return inc < 1.0 ? inc : wrapPhase (inc);
}
} // namespace DuckEngine

namespace DuckEngine
{
// The host position the engine locks to, block by block. Some hosts round the position they
// report to a tick (1/1920 quarter), so it jitters by up to half a tick from block to block; the
// tracker keeps its own running position and only takes the host's when it has really moved.
class PositionTracker
{
public:
    // Hosts jitter by at most half a tick; a move of two ticks or more is a relocate.
    static constexpr double kTolerance = 1.0 / 960.0;

    // The position to use for this block. Call once per block; `synced` says whether the host
    // gave a position while playing.
    double resolve (bool synced, double hostPpq, double bpm) noexcept
    {
        if (! synced)
        {
            valid = false;
            return hostPpq;
        }

        const bool onCourse =
            valid && FloatCompare::exactlyEqual (bpm, blockBpm) && std::abs (hostPpq - expectedPpq) < kTolerance;
        blockPpq = onCourse ? expectedPpq : hostPpq;
        blockBpm = bpm;
        valid = true;
        return blockPpq;
    }

    // Moves the expected position past a block of the given length.
    void advance (int numSamples, double bpm, double sampleRate) noexcept
    {
        if (! valid)
            return;
        expectedPpq = blockPpq + numSamples * bpm / (60.0 * sampleRate);
        if (! std::isfinite (expectedPpq))
            valid = false;
    }

    void reset() noexcept { valid = false; }

private:
    bool valid = false;
    double blockPpq = 0.0;
    double expectedPpq = 0.0;
    double blockBpm = 0.0;
};
} // namespace DuckEngine
