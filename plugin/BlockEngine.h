#pragma once

#include "DuckEngine.h"
#include "FloatCompare.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace DuckEngine
{
// The widest vector of floats any instruction set is run at.
constexpr int kMaxLanes = 16;

// What the engine carries from one block to the next.
struct BlockState
{
    double phase = 0.0; // cycle position of the next sample, in [0, 1)
    // The smoother's output at the last sample. Carried in double: a float smoother stalls a few
    // float steps short of a steady target (up to 3e-6 below 1 at 48 kHz), which would keep the
    // resting signal from passing bit for bit.
    double smoothedGain = 1.0;
    int32_t currentBin = 0; // telemetry bin of the last sample
    // The largest output and input magnitudes in that bin since the phase entered it, spread
    // over the lanes of the engine's vectors, so that a block need not fold them into one.
    alignas (64) float binOutputLanes[kMaxLanes] {};
    alignas (64) float binInputLanes[kMaxLanes] {};

    float binOutputPeak() const noexcept { return *std::max_element (binOutputLanes, binOutputLanes + kMaxLanes); }
    float binInputPeak() const noexcept { return *std::max_element (binInputLanes, binInputLanes + kMaxLanes); }
    void clearBinPeaks() noexcept
    {
        std::fill (binOutputLanes, binOutputLanes + kMaxLanes, 0.0f);
        std::fill (binInputLanes, binInputLanes + kMaxLanes, 0.0f);
    }
};

// The telemetry arrays (kNumBins each) that receive a bin's peaks when the phase leaves it.
struct PeakBins
{
    std::atomic<float>* output;
    std::atomic<float>* input;
};

// The ducking engine a block at a time. A block is cut into slices of three kinds:
// - segments: samples whose phase steps by exactly the same amount (the phase moves linearly);
// - runs: the samples of a segment in one stage (attack, release, rest) and one telemetry bin,
//   at most kMaxRun long, over which the target is linear, a power curve or constant;
// - pieces: the samples of a release run that one centre of the release series covers.
// Each run is computed a SIMD vector at a time. Over a piece the power curve is a polynomial in
// the sample index (a short binomial series around the centre, kept from block to block), and
// the one-pole smoother then has a closed form: its steady response to that polynomial plus the
// decaying lag, with nothing carried from lane to lane. Elsewhere the smoother runs over a vector
// as a prefix scan. The result is the per-sample rule (the phase stepped by repeated addition,
// the target of the float phase, the smoother, the bins) to within a few 1e-7. Runs on the widest
// instruction set this machine has; nothing in process() allocates, locks or calls the system.
class BlockEngine
{
public:
    // The longest run; a longer one is cut into runs of this length.
    static constexpr int kMaxRun = 512;
    static constexpr int kMaxLanes = DuckEngine::kMaxLanes;

    BlockEngine() noexcept;

    // Sets the smoother for a sample rate (which must be positive and finite).
    void prepare (double sampleRate) noexcept;

    // Ducks `numChannels` channels of `numSamples` samples in place from `state`, which it moves
    // on; the gain is the same for every channel. With no channels the cycle, the gain and the
    // bins still advance, the bins receiving zero peaks. `increment` is the phase step per sample,
    // in [0, 1).
    void process (const CycleShape& shape, bool on, double increment, float* const* channels, int numChannels,
                  int numSamples, BlockState& state, const PeakBins& bins) noexcept
    {
        if (! FloatCompare::exactlyEqual (shape.exponent, series.exponent))
            series.setExponent (shape.exponent);
        kernel (tables, series, piece, gains, shape, on, increment, channels, numChannels, numSamples, state, bins);
    }

    float coefficient() const noexcept { return tables.coefficient; }

    // Instruction sets, as Highway target bits. The engine starts on the default one: the best
    // this machine runs, unless a benchmark or test chose another with setDefaultTarget.
    static int64_t availableTargets() noexcept;
    static const char* targetName (int64_t target) noexcept;
    static bool setDefaultTarget (int64_t target) noexcept;
    bool useTarget (int64_t target) noexcept;
    int64_t target() const noexcept { return activeTarget; }

    // The smoother's per-sample factor 1 - c raised to the powers that the runs need.
    struct Tables
    {
        float coefficient = 0.0f;
        alignas (64) float decay[kMaxRun + kMaxLanes]; // decay[j] = (1 - c)^(j + 1), rounded to float
        double exactDecay[kMaxRun + kMaxLanes + 1];    // exactDecay[j] = (1 - c)^j
        // The scan's steps: lane j takes (1 - c)^s times lane j - s, for s = 1, 2, 4, 8.
        alignas (64) float scanFactor[4][kMaxLanes];
        alignas (64) int32_t scanSource[4][kMaxLanes];
    };

    // The release curve u^k near a centre U, as U^k (1 + x)^k with x = u / U - 1, summed as the
    // binomial series up to x^5. Within |x| <= reach the series is within kSeriesError of the
    // power (times U^k), so one pow per piece (a few hundred samples) replaces a log and an exp per sample.
    struct ReleaseSeries
    {
        static constexpr int kTerms = 6;
        static constexpr double kSeriesError = 2e-8;
        float exponent = 1.0f;
        double reach = 0.1;
        double binomial[kTerms] = { 1.0, 1.0, 0.0, 0.0, 0.0, 0.0 }; // k choose i

        void setExponent (float k) noexcept;
    };

    // The series around one centre, kept from block to block: consecutive blocks mostly continue
    // the piece the last one ended in. Valid for phases in [low, high] of the cycle it was made
    // for. `response` is the smoother's steady response to the series, a polynomial in x as
    // well, for the phase step and coefficient it was made for.
    struct ReleasePiece
    {
        CycleShape cycle {};
        double low = 1.0, high = 0.0;
        float centreWidth = 0.0f; // rU, the centre's distance from the attack end
        double inverseCentreWidth = 0.0;
        float coefficients[ReleaseSeries::kTerms] {};
        bool closedForm = false; // whether the smoother may run in closed form over the piece
        double responseStep = 0.0;
        float responseCoefficient = 0.0f;
        bool responseAccurate = false; // whether float evaluates the response closely enough
        double response[ReleaseSeries::kTerms] {};
        float responseLanes[ReleaseSeries::kTerms] {}; // the same, rounded once for the vectors
    };

    using ProcessFn = void (*) (const Tables&, const ReleaseSeries&, ReleasePiece&, float* gains, const CycleShape&,
                                bool on, double increment, float* const* channels, int numChannels, int numSamples,
                                BlockState&, const PeakBins&) noexcept;

private:
    void setCoefficient (float coefficient) noexcept;

    Tables tables;
    ReleaseSeries series;
    ReleasePiece piece;
    alignas (64) float gains[kMaxRun + kMaxLanes];
    int64_t activeTarget = 0;
    ProcessFn kernel = nullptr;
};
} // namespace DuckEngine
