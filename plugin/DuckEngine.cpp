#include "DuckEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DuckEngine
{
static float clampOr (float v, float lo, float hi, float fallback) noexcept
{
    if (std::isnan (v))
        return fallback;
    return std::clamp (v, lo, hi);
}

CycleShape makeCycleShape (float depth, float attackPercent, float releasePercent, float shape) noexcept
{
    // Parameters arrive within their ranges from the host; the clamps only keep a corrupted
    // value from reaching the audio.
    const float d = clampOr (depth, 0.0f, 1.0f, 0.0f);
    const float a = std::max (0.0001f, clampOr (attackPercent, 0.0f, 100.0f, 2.0f) * 0.01f);
    const float r = std::min (1.0f - a, std::max (0.0001f, clampOr (releasePercent, 0.0f, 100.0f, 45.0f) * 0.01f));
    const float k = std::exp (-1.6f * clampOr (shape, -1.0f, 1.0f, 0.0f));
    return { a, r, a + r, k, d };
}

const CycleShape& CycleShapeCache::get (float depth, float attackPercent, float releasePercent, float shape) noexcept
{
    const float now[4] = { depth, attackPercent, releasePercent, shape };
    // Compared bit for bit, so a NaN parameter matches itself.
    if (! valid || std::memcmp (now, made, sizeof now) != 0)
    {
        cycle = makeCycleShape (depth, attackPercent, releasePercent, shape);
        std::memcpy (made, now, sizeof now);
        valid = true;
    }
    return cycle;
}

float smoothingCoefficient (double sampleRate) noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    return 1.0f - std::exp (-1.0f / (fs * 0.002f));
}
} // namespace DuckEngine
