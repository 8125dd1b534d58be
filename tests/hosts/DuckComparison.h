#pragma once

#include <cstddef>
#include <vector>

// Compares the gain a host's render shows (output over a steady input, sample by sample) with
// the duck the engine's own rules give for the transport the host reported.
namespace DuckComparison
{
// From `sample` on, the position runs on from `ppq` at `bpm`.
struct TransportEvent
{
    long sample;
    double ppq;
    double bpm;
};

struct Settings
{
    float rate = 2.0f, depth = 0.8f, attack = 2.0f, release = 45.0f, shape = -0.4f;
    bool on = true;
};

struct Result
{
    int onsets = 0;
    double maxOnsetOffset = 0.0; // samples: the median time offset of each attack slope
    float maxGainError = 0.0f;
    float allowedGainError = 0.0f; // what the onset limit allows on the steepest slope
    float maxStep = 0.0f;          // between two samples
    float allowedStep = 0.0f;      // what the 2 ms smoother allows
    bool channelsMatch = true;
    bool passed = false;
};

// `gain` holds the render's gain from sample `first` on; `smoothedBefore` is the smoother's state
// just before it, or NaN to derive that from the first compared sample.
Result compare (const std::vector<float>& gain, double sampleRate, std::vector<TransportEvent> events,
                const Settings& settings, std::size_t first, float smoothedBefore, double onsetLimit);
} // namespace DuckComparison
