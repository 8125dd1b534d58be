#include "DuckComparison.h"

#include "DuckEngine.h"

#include <algorithm>
#include <cmath>

namespace DuckComparison
{
Result compare (const std::vector<float>& gain, double fs, std::vector<TransportEvent> events, const Settings& settings,
                std::size_t first, float smoothedBefore, double onsetLimit)
{
    Result r;
    const auto numSamples = gain.size();
    if (events.empty() || first + 2 > numSamples)
        return r;
    std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });

    const double beats = DuckEngine::beatsPerCycle (settings.rate);
    const auto cycle = DuckEngine::makeCycleShape (settings.depth, settings.attack, settings.release, settings.shape);
    const float coeff = DuckEngine::smoothingCoefficient (fs);

    // The target gain of every sample and, on an attack, its cycle number. The steepest the
    // target gets within one stretch of transport bounds what a time offset can do to the gain.
    std::vector<float> target (numSamples, 1.0f);
    std::vector<long> attackCycle (numSamples, -1);
    float maxTargetSlope = 0.0f;
    std::size_t e = 0;
    for (std::size_t n = 0; n < numSamples; ++n)
    {
        while (e + 1 < events.size() && events[e + 1].sample <= (long) n)
            ++e;
        const auto& ev = events[e];
        if ((long) n < ev.sample)
            continue;
        const double ppq = ev.ppq + (double) ((long) n - ev.sample) * ev.bpm / (60.0 * fs);
        const double phase = DuckEngine::phaseAtPosition (ppq, beats);
        target[n] = settings.on ? DuckEngine::targetGain ((float) phase, cycle) : 1.0f;
        attackCycle[n] = settings.on && phase < cycle.attackEnd ? (long) std::floor (ppq / beats) : -1;
        if ((long) n > ev.sample)
            maxTargetSlope = std::max (maxTargetSlope, std::abs (target[n] - target[n - 1]));
    }

    float smoothed =
        std::isnan (smoothedBefore) ? (gain[first] - coeff * target[first]) / (1.0f - coeff) : smoothedBefore;
    std::vector<float> expected (numSamples, 1.0f);
    for (std::size_t n = first; n < numSamples; ++n)
    {
        smoothed += (target[n] - smoothed) * coeff;
        expected[n] = smoothed;
    }

    struct AttackSample
    {
        long cycle;
        float slope, error;
    };
    std::vector<AttackSample> attack;
    for (std::size_t n = first + 1; n < numSamples; ++n)
    {
        r.maxGainError = std::max (r.maxGainError, std::abs (gain[n] - expected[n]));
        r.maxStep = std::max (r.maxStep, std::abs (gain[n] - gain[n - 1]));
        if (attackCycle[n] >= 0 && attackCycle[n] == attackCycle[n - 1])
            attack.push_back ({ attackCycle[n], expected[n] - expected[n - 1], expected[n] - gain[n] });
    }

    // One figure per onset: the median time offset (gain difference over slope) of the samples
    // on the steep part of its attack, at least a quarter of that attack's steepest.
    for (std::size_t i = 0; i < attack.size();)
    {
        std::size_t j = i;
        float steepest = 0.0f;
        while (j < attack.size() && attack[j].cycle == attack[i].cycle)
            steepest = std::max (steepest, std::abs (attack[j++].slope));
        std::vector<double> offsets;
        for (std::size_t k = i; k < j; ++k)
            if (steepest > 0.0f && std::abs (attack[k].slope) > 0.25f * steepest)
                offsets.push_back ((double) attack[k].error / attack[k].slope);
        if (! offsets.empty())
        {
            std::nth_element (offsets.begin(), offsets.begin() + (long) offsets.size() / 2, offsets.end());
            r.maxOnsetOffset = std::max (r.maxOnsetOffset, std::abs (offsets[offsets.size() / 2]));
            ++r.onsets;
        }
        i = j;
    }

    // The smoother moves by at most its coefficient times the distance to the target.
    r.allowedStep = coeff * cycle.depth * 1.001f + 1.0e-6f;
    r.allowedGainError = (float) onsetLimit * maxTargetSlope + 2.0e-6f;
    r.passed = (r.onsets > 0 || ! settings.on) && r.maxOnsetOffset <= onsetLimit && r.maxGainError <= r.allowedGainError
               && r.maxStep <= r.allowedStep;
    return r;
}
} // namespace DuckComparison
