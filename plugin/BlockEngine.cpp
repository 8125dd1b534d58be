// The block engine, compiled once for each instruction set Highway targets: foreach_target.h
// includes this file again per target, and the dispatch at the end is compiled once. Only
// Highway's headers are used (no libhwy), so the plug-in binaries stay self-contained.
#if ! (defined(__x86_64__) || defined(__i386__))
// Elsewhere the baseline instruction set (NEON on 64-bit Arm) is the only one built.
#define HWY_COMPILE_ONLY_STATIC 1
#else
// runnableTargets() at the end chooses among SSSE3, SSE4, AVX2 and AVX3; a kernel for AVX3_DL
// could never be chosen, so it is not built.
#define HWY_DISABLED_TARGETS HWY_AVX3_DL
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "BlockEngine.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "BlockEngine.h"
#include "FloatCompare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace DuckEngine
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::CappedTag<float, BlockEngine::kMaxLanes>;
using VF = hn::Vec<DF>;

// ---- The target gain: the one definition of the rule, for the engine and for the view. The
// release's series and the smoother's closed form below are made from this rule's terms and are
// checked against it, through the per-sample loop, in the tests.

// 1 - D * (t / a)
HWY_INLINE VF attackGain (DF d, VF t, const CycleShape& s)
{
    const VF fall = hn::Mul (hn::Set (d, s.depth), hn::Div (t, hn::Set (d, s.attackEnd)));
    return hn::Sub (hn::Set (d, 1.0f), fall);
}

// 1 - D * (1 - u^k) with u = (t - a) / r, the power as exp (k log u). At u = 0 the power is 0,
// where log has no value.
HWY_INLINE VF releaseGain (DF d, VF t, const CycleShape& s)
{
    const VF one = hn::Set (d, 1.0f);
    const VF u = hn::Div (hn::Sub (t, hn::Set (d, s.attackEnd)), hn::Set (d, s.release));
    const VF power = hn::Exp (d, hn::Mul (hn::Set (d, s.exponent), hn::Log (d, u)));
    const VF climbed = hn::IfThenElseZero (hn::Gt (u, hn::Zero (d)), power);
    return hn::Sub (one, hn::Mul (hn::Set (d, s.depth), hn::Sub (one, climbed)));
}

// Any stage per lane, split as stageAt splits it.
HWY_INLINE VF targetGainLanes (DF d, VF t, const CycleShape& s)
{
    const VF inRelease =
        hn::IfThenElse (hn::Lt (t, hn::Set (d, s.releaseEnd)), releaseGain (d, t, s), hn::Set (d, 1.0f));
    return hn::IfThenElse (hn::Lt (t, hn::Set (d, s.attackEnd)), attackGain (d, t, s), inRelease);
}

static void targetGains (const CycleShape& s, const float* t, float* out, int n) noexcept
{
    const DF d;
    const int lanes = static_cast<int> (hn::Lanes (d));
    HWY_ALIGN float buffer[BlockEngine::kMaxLanes] = {};
    for (int i = 0; i < n; i += lanes)
    {
        const int count = std::min (lanes, n - i);
        std::copy (t + i, t + i + count, buffer);
        hn::Store (targetGainLanes (d, hn::Load (d, buffer), s), d, buffer);
        std::copy (buffer, buffer + count, out + i);
    }
}

// ---- The phase, exactly as the per-sample rule steps it.

// A segment: samples whose phases are exactly phase + k * step for k < length.
struct Segment
{
    double step;
    int length;
};

// How far below its edge a phase may be and yet count as having reached it: the stages are told
// apart on the phase rounded to float, which moves a phase below 1 by at most 2^-25.
constexpr double kEdgeMargin = 1.0 / (1 << 24);

// The first k in [lo, hi) whose phase base + k * step is `reached`, or hi when none is. `reached`
// turns true at most once along a segment, close to `edge`; the guess from the edge is then
// corrected on the phases themselves, so rounding in the guess cannot move a boundary.
// `inverseStep` need only be close to 1 / step.
template <class Reached>
HWY_INLINE int firstReaching (double base, double step, double inverseStep, int lo, int hi, double edge,
                              const Reached& reached)
{
    if (lo >= hi || ! (step > 0.0) || base + (hi - 1) * step < edge - kEdgeMargin)
        return hi;
    const double guess = std::ceil ((edge - base) * inverseStep);
    int k = ! (guess > lo) ? lo : guess < hi ? static_cast<int> (guess) : hi;
    while (k > lo && reached (base + (k - 1) * step))
        --k;
    while (k < hi && ! reached (base + k * step))
        ++k;
    return k;
}

// The largest power of two not above a positive normal double; 0 for 0 and subnormals.
HWY_INLINE double binadeFloor (double x)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7ff0000000000000ull;
    std::memcpy (&x, &bits, sizeof bits);
    return x;
}

// The segment that starts at `phase`, at most `limit` samples long. Every double in a binade
// [2^e, 2^(e+1)) is a multiple of the binade's ulp, so while the running sum stays in the binade,
// adding the increment rounds by the same amount every time and the steps are all equal. Only a
// rounding tie breaks that, and only on the first step (round half to even makes the sum even),
// which comparing the second step with the first catches. Phase 0 and subnormal phases lie in no
// such binade and make one-sample segments.
HWY_INLINE Segment segmentFrom (double phase, double increment, double inverseIncrement, int limit)
{
    const double top = 2.0 * binadeFloor (phase);
    const double second = phase + increment;
    if (limit <= 1 || ! (second < top))
        return { increment, 1 };
    const double step = second - phase;
    const double third = second + increment;
    if (limit == 2 || ! (third < top))
        return { step, 2 };
    if (! FloatCompare::exactlyEqual (third - second, step))
        return { step, 1 };
    const auto leaves = [top] (double x) { return x >= top; };
    return { step, firstReaching (phase, step, inverseIncrement, 2, limit, top, leaves) };
}

// The float phases of consecutive vectors of a segment from sample `first` on, each lane rounded
// once from the exact double, as the per-sample rule rounds it. Every phase of a segment is a
// multiple of the binade's ulp, so stepping the doubles a vector at a time adds no rounding.
#if HWY_HAVE_FLOAT64 && HWY_TARGET != HWY_SCALAR
class PhaseLanes
{
public:
    PhaseLanes (double base, double step, int first)
        : stride (hn::Set (dd, step * static_cast<double> (2 * hn::Lanes (dd)))),
          lower (hn::MulAdd (hn::Iota (dd, static_cast<double> (first)), hn::Set (dd, step), hn::Set (dd, base))),
          upper (hn::MulAdd (hn::Iota (dd, static_cast<double> (first + static_cast<int> (hn::Lanes (dd)))),
                             hn::Set (dd, step), hn::Set (dd, base)))
    {
    }

    VF next()
    {
        const VF t = hn::Combine (DF(), hn::DemoteTo (dh, upper), hn::DemoteTo (dh, lower));
        lower = hn::Add (lower, stride);
        upper = hn::Add (upper, stride);
        return t;
    }

private:
    using DD = hn::Repartition<double, DF>;
    const DD dd;
    const hn::Half<DF> dh;
    const hn::Vec<DD> stride;
    hn::Vec<DD> lower, upper;
};
#else
class PhaseLanes
{
public:
    PhaseLanes (double segmentBase, double segmentStep, int first)
        : base (segmentBase), step (segmentStep), sample (first)
    {
    }

    VF next()
    {
        HWY_ALIGN float lanes[BlockEngine::kMaxLanes];
        for (size_t i = 0; i < hn::Lanes (DF()); ++i)
            lanes[i] = static_cast<float> (base + (sample + static_cast<int> (i)) * step);
        sample += static_cast<int> (hn::Lanes (DF()));
        return hn::Load (DF(), lanes);
    }

private:
    const double base, step;
    int sample;
};
#endif

// Targets for smooth() from a rule of the float phase, a vector after another.
template <class Rule>
class PhaseTargets
{
public:
    PhaseTargets (double base, double step, int first, const Rule& ruleOfPhase)
        : phases (base, step, first), rule (ruleOfPhase)
    {
    }

    VF operator() (int) { return rule (phases.next()); }

private:
    PhaseLanes phases;
    const Rule& rule;
};

// ---- The release curve a piece of the series at a time.

// Pieces shorter than this pay more for their pow than the exact curve costs.
constexpr double kShortestPiece = 32.0;

// How far the per-sample rule's own rounding of its phase to float may move its target, at most,
// where the closed form (which works from the exact phase) is used.
constexpr double kPhaseRoundingAllowed = 1e-6;

constexpr int kTerms = BlockEngine::ReleaseSeries::kTerms;

// The largest sum of the response's terms at the reach for which the closed form is used: its
// float evaluation then rounds by no more than a few times 1e-7.
constexpr double kLargestResponse = 2.0;

HWY_INLINE VF polynomialLanes (DF d, const float* c, VF x)
{
    VF sum = hn::Set (d, c[kTerms - 1]);
    for (int j = kTerms - 2; j >= 0; --j)
        sum = hn::MulAdd (sum, x, hn::Set (d, c[j]));
    return sum;
}

HWY_INLINE bool sameCycle (const CycleShape& a, const CycleShape& b)
{
    using FloatCompare::exactlyEqual;
    return exactlyEqual (a.attackEnd, b.attackEnd) && exactlyEqual (a.release, b.release)
           && exactlyEqual (a.exponent, b.exponent) && exactlyEqual (a.depth, b.depth);
}

// Makes the kept piece cover the phase t (as the per-sample rule rounds it): keeps it if it
// covers at least `needed` samples from t, else starts a new one with t at x = -reach. Returns
// how many samples from t the piece covers, or 0 when a new piece would be shorter than
// kShortestPiece.
HWY_INLINE int enterPiece (const BlockEngine::ReleaseSeries& series, BlockEngine::ReleasePiece& piece,
                           const CycleShape& shape, double t, double inverseStep, int needed)
{
    constexpr double kLongest = BlockEngine::kMaxRun;
    double length = std::floor ((piece.high - t) * inverseStep);
    if (t >= piece.low && length >= needed && sameCycle (piece.cycle, shape))
        return static_cast<int> (std::min (length, kLongest));

    const double r = shape.release;
    const double u = (t - shape.attackEnd) / r;
    const auto centreWidth = static_cast<float> (r * u / (1.0 - series.reach));
    if (! (u > 0.0) || ! (centreWidth > 0.0f))
        return 0;
    const double centreU = centreWidth / r;
    // A little short of the reach, so that the float rounding of the phases cannot take a lane past it.
    const double high = shape.attackEnd + centreWidth * (1.0 + 0.99 * series.reach);
    length = std::floor ((high - t) * inverseStep);
    if (! (length >= kShortestPiece))
        return 0;

    const double scale = shape.depth * std::pow (centreU, static_cast<double> (shape.exponent));
    piece.cycle = shape;
    piece.low = t;
    piece.high = high;
    piece.centreWidth = centreWidth;
    piece.inverseCentreWidth = 1.0 / centreWidth;
    piece.coefficients[0] = static_cast<float> ((1.0 - shape.depth) + scale);
    for (int j = 1; j < kTerms; ++j)
        piece.coefficients[j] = static_cast<float> (scale * series.binomial[j]);

    // The closed form works from the exact phase, so it needs the per-sample rule's rounding of
    // the phase to float to move the target by no more than kPhaseRoundingAllowed: the phase
    // rounds by up to 2^-25 (it is below 1), u by that over r, the target by D k u^(k-1) times u's.
    const double k = shape.exponent;
    const double slope = shape.depth * k * std::max (1.0, std::pow (u, k - 1.0));
    piece.closedForm = slope * std::ldexp (1.0, -25) <= kPhaseRoundingAllowed * r;
    piece.responseStep = 0.0;
    return static_cast<int> (std::min (length, kLongest));
}

// The smoother's steady response to the piece's series at a phase step `step`. With
// g[j] = A g[j-1] + c T[j] and T a polynomial in x, which advances by dx = step / rU per sample,
// the polynomial Q with Q[j] - A Q[j-1] = c T[j] solves Q + (A/c) (Q(x) - Q(x - dx)) = T. Term by
// term that is q_m = t_m + (A/c) sum_{j>m} q_j (j choose m) (-dx)^(j-m), from the top term down.
HWY_INLINE void makeResponse (BlockEngine::ReleasePiece& piece, double step, float coefficient, double reach)
{
    static constexpr double kChoose[kTerms][kTerms] = {
        { 1 }, { 1, 1 }, { 1, 2, 1 }, { 1, 3, 3, 1 }, { 1, 4, 6, 4, 1 }, { 1, 5, 10, 10, 5, 1 },
    };
    double power[kTerms] = { 1.0 }; // (-dx)^i
    for (int i = 1; i < kTerms; ++i)
        power[i] = power[i - 1] * -(step * piece.inverseCentreWidth);
    const double ratio = (1.0 - coefficient) / coefficient;
    for (int m = kTerms - 1; m >= 0; --m)
    {
        double sum = 0.0;
        for (int j = m + 1; j < kTerms; ++j)
            sum += piece.response[j] * kChoose[j][m] * power[j - m];
        piece.response[m] = piece.coefficients[m] + ratio * sum;
        piece.responseLanes[m] = static_cast<float> (piece.response[m]);
    }
    piece.responseStep = step;
    piece.responseCoefficient = coefficient;

    // Where the smoother lags far behind the curve (a short piece against the smoother's 2 ms),
    // the response's terms grow and cancel, and float would lose too much of it.
    double size = 0.0;
    for (int j = kTerms - 1; j >= 0; --j)
        size = size * reach + std::abs (piece.response[j]);
    piece.responseAccurate = size <= kLargestResponse;
}

// Gains for n samples inside the kept piece from `gain`, the first at x = xFirst, in closed form:
// g[j] = Q (x[j]) + A^(j+1) (gain - Q (x[-1])). No scan, and nothing carried from lane to lane.
HWY_INLINE double closedForm (DF d, const BlockEngine::Tables& tables, const BlockEngine::ReleasePiece& piece,
                              double xFirst, double dx, double gain, int n, float* out)
{
    // The response before the first sample and at the last, side by side.
    const double before = xFirst - dx, last = xFirst + (n - 1) * dx;
    double atBefore = piece.response[kTerms - 1], atLast = atBefore;
    for (int j = kTerms - 2; j >= 0; --j)
    {
        atBefore = atBefore * before + piece.response[j];
        atLast = atLast * last + piece.response[j];
    }
    const double lag = gain - atBefore;
    const VF lagLanes = hn::Set (d, static_cast<float> (lag));
    const VF dxLanes = hn::Set (d, static_cast<float> (dx));
    const VF start = hn::Set (d, static_cast<float> (xFirst));
    const int lanes = static_cast<int> (hn::Lanes (d));
    VF sample = hn::Iota (d, 0.0f);
    const VF stride = hn::Set (d, static_cast<float> (lanes));
    for (int i = 0; i < n; i += lanes)
    {
        const VF x = hn::MulAdd (sample, dxLanes, start);
        hn::StoreU (hn::MulAdd (hn::LoadU (d, tables.decay + i), lagLanes, polynomialLanes (d, piece.responseLanes, x)),
                    d, out + i);
        sample = hn::Add (sample, stride);
    }
    return atLast + tables.exactDecay[n] * lag;
}

// ---- The smoother.

// Gains for n samples whose targets `targetsAt (i)` gives a vector at a time (lanes past n are
// computed and ignored), from the gain `gain` before the first; returns the gain after the last.
// Over one vector, with lag = gain - T0 for the vector's first target T0 and A = 1 - c,
//   g[j] = T0 + A^(j+1) lag + c sum_{m <= j} A^(j-m) (T[m] - T0),
// the sum being a prefix scan across the lanes. Working from T0 keeps every term small where the
// target moves slowly, and the gain carried between vectors stays in double, so rounding does
// not build up from vector to vector.
template <class Targets>
HWY_INLINE double smooth (DF d, const BlockEngine::Tables& tables, double gain, int n, float* out, Targets&& targetsAt)
{
    constexpr size_t kLanes = hn::MaxLanes (DF());
    constexpr int kSteps = kLanes >= 16 ? 4 : kLanes >= 8 ? 3 : kLanes >= 4 ? 2 : kLanes >= 2 ? 1 : 0;
    const hn::RebindToSigned<DF> di;
    const int lanes = static_cast<int> (hn::Lanes (d));

    const VF coefficient = hn::Set (d, tables.coefficient);
    const VF firstDecay = hn::Load (d, tables.decay);
    VF factor[kSteps > 0 ? kSteps : 1];
    decltype (hn::IndicesFromVec (d, hn::Zero (di))) source[kSteps > 0 ? kSteps : 1];
    for (int s = 0; s < kSteps; ++s)
    {
        factor[s] = hn::Load (d, tables.scanFactor[s]);
        source[s] = hn::IndicesFromVec (d, hn::Load (di, tables.scanSource[s]));
    }

    for (int i = 0; i < n; i += lanes)
    {
        const VF target = targetsAt (i);
        const float first = hn::GetLane (target);
        const VF firstLanes = hn::Set (d, first);
        VF scan = hn::Mul (coefficient, hn::Sub (target, firstLanes));
        for (int s = 0; s < kSteps; ++s)
            scan = hn::MulAdd (factor[s], hn::TableLookupLanes (scan, source[s]), scan);

        const double lag = gain - first;
        hn::StoreU (hn::Add (firstLanes, hn::MulAdd (firstDecay, hn::Set (d, static_cast<float> (lag)), scan)), d,
                    out + i);

        // The next vector's gain depends on this one's through a single multiply-add.
        if (i + lanes <= n)
        {
            const double settled = first + static_cast<double> (hn::ExtractLane (scan, kLanes - 1));
            gain = tables.exactDecay[kLanes] * gain + (settled - tables.exactDecay[kLanes] * first);
        }
        else
        {
            const int used = n - i;
            const double settled = first + static_cast<double> (hn::ExtractLane (scan, static_cast<size_t> (used - 1)));
            gain = tables.exactDecay[used] * gain + (settled - tables.exactDecay[used] * first);
        }
    }
    return gain;
}

// Gains for n samples of target 1 from `gain`: 1 - (1 - gain) A^(j+1), one rounding per sample.
HWY_INLINE double settle (DF d, const BlockEngine::Tables& tables, double gain, int n, float* out)
{
    const double lag = gain - 1.0;
    const VF lagLanes = hn::Set (d, static_cast<float> (lag));
    const VF one = hn::Set (d, 1.0f);
    const int lanes = static_cast<int> (hn::Lanes (d));
    for (int i = 0; i < n; i += lanes)
        hn::Store (hn::MulAdd (hn::Load (d, tables.decay + i), lagLanes, one), d, out + i);
    return 1.0 + tables.exactDecay[n] * lag;
}

// Below this distance from 1 every gain of a settling run rounds to exactly 1.0f.
constexpr double kSettled = 1.0 / (1 << 25);

// ---- A release run.

// Gains for the n samples of a release run from sample `first` of the segment: in closed form
// wherever a piece of the series holds and the float phase's rounding does not matter, from the
// series at the float phases where it does, and from the exact power where the release has only
// just begun (u small, pieces short).
HWY_INLINE double releaseRun (DF d, const BlockEngine::Tables& tables, const BlockEngine::ReleaseSeries& series,
                              BlockEngine::ReleasePiece& piece, const CycleShape& shape, double base, double step,
                              double inverseStep, int first, int n, double gain, float* out)
{
    const int lanes = static_cast<int> (hn::Lanes (d));
    for (int i = 0; i < n;)
    {
        const double phase = base + (first + i) * step;
        const auto t = static_cast<double> (static_cast<float> (phase));
        const int covered = enterPiece (series, piece, shape, t, inverseStep, std::min (lanes, n - i));
        if (covered == 0)
        {
            // Exact until the phase is far enough into the release for pieces of kShortestPiece.
            const double longEnough = kShortestPiece * step * (1.0 - series.reach) / (1.99 * series.reach);
            const double toGo = std::ceil ((longEnough - (t - shape.attackEnd)) * inverseStep);
            const int m = std::min (n - i, std::max (lanes, toGo < n ? static_cast<int> (toGo) : n));
            const auto exact = [&] (VF phases) HWY_ATTR { return releaseGain (d, phases, shape); };
            gain = smooth (d, tables, gain, m, out + i, PhaseTargets<decltype (exact)> (base, step, first + i, exact));
            i += m;
            continue;
        }

        const int m = std::min (covered, n - i);
        // The step of a segment differs from the increment in its last bits, by the phase's
        // binade; a response made for a step that close still holds.
        if (piece.closedForm
            && (! (std::abs (piece.responseStep - step) <= 1e-12 * step)
                || ! FloatCompare::exactlyEqual (piece.responseCoefficient, tables.coefficient)))
            makeResponse (piece, step, tables.coefficient, series.reach);
        if (piece.closedForm && piece.responseAccurate)
        {
            const double xFirst = (phase - shape.attackEnd - piece.centreWidth) * piece.inverseCentreWidth;
            gain = closedForm (d, tables, piece, xFirst, step * piece.inverseCentreWidth, gain, m, out + i);
        }
        else
        {
            // The series at the float phases, as the per-sample rule rounds them. The lane's
            // x = u / U - 1 is ((t - a) - rU) / (rU): t - a rounds as the rule rounds it, and with
            // rU a float the second subtraction is exact.
            const VF attackEnd = hn::Set (d, shape.attackEnd);
            const VF centre = hn::Set (d, piece.centreWidth);
            const VF inverseCentre = hn::Set (d, static_cast<float> (piece.inverseCentreWidth));
            const auto fromSeries = [&] (VF phases) HWY_ATTR {
                return polynomialLanes (d, piece.coefficients,
                                        hn::Mul (hn::Sub (hn::Sub (phases, attackEnd), centre), inverseCentre));
            };
            gain = smooth (d, tables, gain, m, out + i,
                           PhaseTargets<decltype (fromSeries)> (base, step, first + i, fromSeries));
        }
        i += m;
    }
    return gain;
}

// ---- Applying the gain.

// The larger of a running peak and a new level, where a NaN level leaves the peak as it was.
HWY_INLINE VF foldPeak (VF peak, VF level)
{
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    // maxps gives its second operand when either is NaN.
    return hn::Max (level, peak);
#else
    return hn::IfThenElse (hn::Lt (peak, level), level, peak);
#endif
}

// The running peaks of the telemetry bin the phase is in, a lane each until the bin closes.
struct BinPeaks
{
    VF input, output;
};

// Calls `vectorStep (input, i)` for the samples of x a vector at a time, i being the vector's
// first sample. When n is not a whole number of vectors, the last vector overlaps the one before;
// its input is loaded before anything is written, so the overlap gets the same output twice and
// peaks do not mind. Fewer than a vector of samples go one at a time through `sampleStep (i)`.
template <class VectorStep, class SampleStep>
HWY_INLINE void forEachVector (DF d, const float* x, int n, VectorStep&& vectorStep, SampleStep&& sampleStep)
{
    const int lanes = static_cast<int> (hn::Lanes (d));
    if (n < lanes)
    {
        for (int i = 0; i < n; ++i)
            sampleStep (i);
        return;
    }
    const VF last = hn::LoadU (d, x + n - lanes);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        vectorStep (hn::LoadU (d, x + i), i);
    if (i < n)
        vectorStep (last, n - lanes);
}

// Multiplies samples [offset, offset + n) of every channel by `gains` and folds their levels
// before and after into the bin's peaks. With no gains the gain is exactly 1: the samples are
// left as they are and only their levels are read.
HWY_INLINE void apply (DF d, float* const* channels, int numChannels, int offset, int n, const float* gains,
                       BinPeaks& peaks)
{
    // Kept in locals: stores through the channel pointers could otherwise alias them.
    VF input = peaks.input;
    VF output = peaks.output;
    float inputSample = 0.0f;
    float outputSample = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        float* const x = channels[c] + offset;
        if (gains == nullptr)
            forEachVector (
                d, x, n,
                [&] (VF in, int) HWY_ATTR {
                    const VF level = hn::Abs (in);
                    input = foldPeak (input, level);
                    output = foldPeak (output, level);
                },
                [&] (int i) {
                    inputSample = std::max (inputSample, std::abs (x[i]));
                    outputSample = std::max (outputSample, std::abs (x[i]));
                });
        else
            forEachVector (
                d, x, n,
                [&] (VF in, int i) HWY_ATTR {
                    const VF out = hn::Mul (in, hn::LoadU (d, gains + i));
                    hn::StoreU (out, d, x + i);
                    input = foldPeak (input, hn::Abs (in));
                    output = foldPeak (output, hn::Abs (out));
                },
                [&] (int i) {
                    const float in = x[i];
                    const float out = in * gains[i];
                    x[i] = out;
                    inputSample = std::max (inputSample, std::abs (in));
                    outputSample = std::max (outputSample, std::abs (out));
                });
    }
    peaks.input = foldPeak (input, hn::Set (d, inputSample));
    peaks.output = foldPeak (output, hn::Set (d, outputSample));
}

HWY_INLINE float largest (DF d, VF peaks)
{
    return hn::GetLane (hn::MaxOfLanes (d, peaks));
}

// The bin's peaks as the last block left them, which may have been run at another width.
HWY_INLINE VF carriedPeaks (DF d, const float* lanes)
{
    VF peaks = hn::Load (d, lanes);
    for (size_t j = hn::Lanes (d); j < static_cast<size_t> (kMaxLanes); j += hn::Lanes (d))
        peaks = hn::Max (peaks, hn::Load (d, lanes + j));
    return peaks;
}

HWY_INLINE void carryPeaks (DF d, VF peaks, float* lanes)
{
    hn::Store (peaks, d, lanes);
    std::fill (lanes + hn::Lanes (d), lanes + kMaxLanes, 0.0f);
}

// ---- One block: segments of equal phase steps, each cut into runs at stage and bin edges.

// What a block works with.
struct Block
{
    const BlockEngine::Tables& tables;
    const BlockEngine::ReleaseSeries& series;
    BlockEngine::ReleasePiece& piece;
    float* scratch;
    const CycleShape& shape;
    bool ducking;       // off, or with depth 0, the target is exactly 1 throughout
    double inverseStep; // within a segment the step differs from the increment by rounding only
    float* const* channels;
    int numChannels;
    const PeakBins& bins;
};

// When the phase moves into another bin, the bin it leaves receives the peaks of this pass.
HWY_INLINE void enterBin (DF d, const Block& block, int bin, int& currentBin, BinPeaks& peaks)
{
    if (bin == currentBin)
        return;
    block.bins.output[currentBin].store (largest (d, peaks.output), std::memory_order_relaxed);
    block.bins.input[currentBin].store (largest (d, peaks.input), std::memory_order_relaxed);
    currentBin = bin;
    peaks = { hn::Zero (d), hn::Zero (d) };
}

// The end of the run from sample k of the segment: the first sample in another stage or another
// bin, the segment's end, or kMaxRun samples on, whichever comes first.
HWY_INLINE int runEnd (const Block& block, double base, Segment segment, int k, Stage stage, int bin)
{
    const CycleShape& shape = block.shape;
    int end = std::min (segment.length, k + BlockEngine::kMaxRun);
    if (stage != Stage::rest)
    {
        const double edge = stage == Stage::attack ? shape.attackEnd : shape.releaseEnd;
        const auto leaves = [stage, &shape] (double x) { return stageAt (static_cast<float> (x), shape) != stage; };
        end = firstReaching (base, segment.step, block.inverseStep, k + 1, end, edge, leaves);
    }
    if (bin < kNumBins - 1)
    {
        const auto leaves = [bin] (double x) { return binForPhase (x) != bin; };
        end = firstReaching (base, segment.step, block.inverseStep, k + 1, end,
                             (bin + 1) / static_cast<double> (kNumBins), leaves);
    }
    return end;
}

// The gains of the n samples of a run from sample k of the segment, from `gain` on, into the
// block's scratch; returns the gain after the last.
HWY_INLINE double runGains (DF d, const Block& block, double base, Segment segment, int k, int n, Stage stage,
                            double gain)
{
    if (stage == Stage::rest)
        return settle (d, block.tables, gain, n, block.scratch);
    if (stage == Stage::attack)
    {
        const CycleShape& shape = block.shape;
        const auto attack = [&] (VF t) HWY_ATTR { return attackGain (d, t, shape); };
        return smooth (d, block.tables, gain, n, block.scratch,
                       PhaseTargets<decltype (attack)> (base, segment.step, k, attack));
    }
    return releaseRun (d, block.tables, block.series, block.piece, block.shape, base, segment.step, block.inverseStep,
                       k, n, gain, block.scratch);
}

// Ducks the samples of a segment that starts at sample `offset` of the block, at phase `base`,
// moving on the smoothed gain and the telemetry bin the phase is in, with its peaks so far.
HWY_INLINE void processSegment (DF d, const Block& block, double base, Segment segment, int offset, double& gain,
                                int& currentBin, BinPeaks& peaks)
{
    for (int k = 0; k < segment.length;)
    {
        const double phase = base + k * segment.step;
        const Stage stage = block.ducking ? stageAt (static_cast<float> (phase), block.shape) : Stage::rest;
        const int bin = binForPhase (phase);
        const int end = runEnd (block, base, segment, k, stage, bin);
        enterBin (d, block, bin, currentBin, peaks);
        const int n = end - k;
        if (stage == Stage::rest && std::abs (gain - 1.0) <= kSettled)
        {
            // The gain is exactly 1 throughout: the samples stay as they are.
            gain = 1.0 + block.tables.exactDecay[n] * (gain - 1.0);
            apply (d, block.channels, block.numChannels, offset + k, n, nullptr, peaks);
        }
        else
        {
            gain = runGains (d, block, base, segment, k, n, stage, gain);
            apply (d, block.channels, block.numChannels, offset + k, n, block.scratch, peaks);
        }
        k = end;
    }
}

static void processBlock (const BlockEngine::Tables& tables, const BlockEngine::ReleaseSeries& series,
                          BlockEngine::ReleasePiece& piece, float* scratch, const CycleShape& shape, bool on,
                          double increment, float* const* channels, int numChannels, int numSamples, BlockState& state,
                          const PeakBins& bins) noexcept
{
    const DF d;
    const Block block {
        tables,   series,      piece, scratch, shape, on && shape.depth > 0.0f, increment > 0.0 ? 1.0 / increment : 0.0,
        channels, numChannels, bins,
    };
    double gain = state.smoothedGain;
    int bin = state.currentBin;
    BinPeaks peaks { carriedPeaks (d, state.binInputLanes), carriedPeaks (d, state.binOutputLanes) };

    double phase = state.phase;
    for (int done = 0; done < numSamples;)
    {
        const Segment segment = segmentFrom (phase, increment, block.inverseStep, numSamples - done);
        processSegment (d, block, phase, segment, done, gain, bin, peaks);

        // The segment's last phase is exact; the next is one real step from it.
        phase = (phase + (segment.length - 1) * segment.step) + increment;
        if (phase >= 1.0)
            phase -= 1.0;
        done += segment.length;
    }

    state.phase = phase;
    state.smoothedGain = gain;
    state.currentBin = bin;
    carryPeaks (d, peaks.input, state.binInputLanes);
    carryPeaks (d, peaks.output, state.binOutputLanes);
}
} // namespace HWY_NAMESPACE
} // namespace DuckEngine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if HWY_ARCH_X86
#include <cpuid.h>

// runnableTargets() repeats, feature by feature, what Highway 1.0.3 compiles each x86 target for
// (its targets.cc). Another Highway may compile a target for more, and the dispatch would then
// run instructions the CPU lacks: check the lists against its targets.cc before moving this on.
static_assert (HWY_MAJOR == 1 && HWY_MINOR == 0 && HWY_PATCH == 3,
               "runnableTargets() follows Highway 1.0.3's per-target CPU features: check it against this Highway");
#endif

namespace DuckEngine
{
namespace
{
using TargetGainsFn = void (*) (const CycleShape&, const float*, float*, int) noexcept;

struct Kernel
{
    int64_t target;
    BlockEngine::ProcessFn process;
    TargetGainsFn targetGains;
};

// Every instruction set built, best first. The last, the baseline, runs on any machine.
// clang-format off
#define BREVIN_KERNEL(target, ns) Kernel { target, &ns::processBlock, &ns::targetGains }
// clang-format on
const Kernel kKernels[] = {
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX3
    BREVIN_KERNEL (HWY_AVX3, N_AVX3),
#endif
#if HWY_TARGETS & HWY_AVX2
    BREVIN_KERNEL (HWY_AVX2, N_AVX2),
#endif
#if HWY_TARGETS & HWY_SSE4
    BREVIN_KERNEL (HWY_SSE4, N_SSE4),
#endif
#if HWY_TARGETS & HWY_SSSE3
    BREVIN_KERNEL (HWY_SSSE3, N_SSSE3),
#endif
#endif
    Kernel { HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH (processBlock), &HWY_STATIC_DISPATCH (targetGains) },
};
#undef BREVIN_KERNEL

#if HWY_ARCH_X86
uint64_t extendedControlRegister()
{
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t> (high) << 32) | low;
}
#endif

// The instruction sets this machine runs, by the CPU features each target is compiled for and the
// register state the operating system saves.
int64_t runnableTargets() noexcept
{
    int64_t targets = HWY_STATIC_TARGET;
#if HWY_ARCH_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (1, &a, &b, &c, &d) == 0)
        return targets;
    const auto has = [] (unsigned reg, unsigned bits) { return (reg & bits) == bits; };
    const bool ssse3 = has (d, bit_SSE2) && has (c, bit_SSE3 | bit_SSSE3);
    const bool sse4 = ssse3 && has (c, bit_SSE4_1 | bit_SSE4_2 | bit_PCLMUL | bit_AES);
    const uint64_t xcr0 = has (c, bit_OSXSAVE) ? extendedControlRegister() : 0;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (__get_cpuid_count (7, 0, &a7, &b7, &c7, &d7) == 0)
        b7 = 0;
    // AVX needs the XMM and YMM state saved; AVX-512 the opmask and both ZMM halves as well.
    const bool avx2 =
        sse4 && (xcr0 & 0x6) == 0x6 && has (c, bit_AVX | bit_FMA | bit_F16C) && has (b7, bit_AVX2 | bit_BMI | bit_BMI2);
    const bool avx3 =
        avx2 && (xcr0 & 0xe6) == 0xe6 && has (b7, bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL);
    if (ssse3)
        targets |= HWY_SSSE3;
    if (sse4)
        targets |= HWY_SSE4;
    if (avx2)
        targets |= HWY_AVX2;
    if (avx3)
        targets |= HWY_AVX3;
#endif
    return targets;
}

const Kernel* kernelFor (int64_t target) noexcept
{
    for (const auto& kernel : kKernels)
        if (kernel.target == target)
            return &kernel;
    return nullptr;
}

int64_t bestTarget() noexcept
{
    const int64_t runnable = runnableTargets();
    for (const auto& kernel : kKernels)
        if ((kernel.target & runnable) != 0)
            return kernel.target;
    return HWY_STATIC_TARGET;
}

// The instruction set new engines and the view's targetGain run on. Chosen at load time, so
// no engine ever asks the CPU from the audio thread.
std::atomic<int64_t> gDefaultTarget { bestTarget() };
} // namespace

int64_t BlockEngine::availableTargets() noexcept
{
    const int64_t runnable = runnableTargets();
    int64_t available = 0;
    for (const auto& kernel : kKernels)
        available |= kernel.target & runnable;
    return available;
}

const char* BlockEngine::targetName (int64_t target) noexcept
{
    return hwy::TargetName (target);
}

bool BlockEngine::setDefaultTarget (int64_t target) noexcept
{
    if ((target & availableTargets()) == 0 || kernelFor (target) == nullptr)
        return false;
    gDefaultTarget.store (target, std::memory_order_relaxed);
    return true;
}

BlockEngine::BlockEngine() noexcept
{
    useTarget (gDefaultTarget.load (std::memory_order_relaxed));
    setCoefficient (0.0f);
}

bool BlockEngine::useTarget (int64_t target) noexcept
{
    const auto* chosen = (target & availableTargets()) != 0 ? kernelFor (target) : nullptr;
    if (chosen == nullptr)
        return false;
    activeTarget = target;
    kernel = chosen->process;
    return true;
}

void BlockEngine::prepare (double sampleRate) noexcept
{
    setCoefficient (smoothingCoefficient (sampleRate));
}

void BlockEngine::setCoefficient (float coefficient) noexcept
{
    tables.coefficient = coefficient;
    const double decay = 1.0 - static_cast<double> (coefficient);
    double power = 1.0;
    for (int j = 0; j < kMaxRun + kMaxLanes + 1; ++j)
    {
        tables.exactDecay[j] = power;
        if (j > 0)
            tables.decay[j - 1] = static_cast<float> (power);
        power *= decay;
    }
    for (int s = 0; s < 4; ++s)
    {
        const int shift = 1 << s;
        for (int j = 0; j < kMaxLanes; ++j)
        {
            tables.scanFactor[s][j] = j >= shift ? static_cast<float> (tables.exactDecay[shift]) : 0.0f;
            tables.scanSource[s][j] = j >= shift ? j - shift : 0;
        }
    }
}

void BlockEngine::ReleaseSeries::setExponent (float k) noexcept
{
    exponent = k;
    binomial[0] = 1.0;
    for (int i = 1; i < kTerms; ++i)
        binomial[i] = binomial[i - 1] * (static_cast<double> (k) - (i - 1)) / i;
    // The terms past x^5 shrink by |k - i| / (i + 1) <= 1 each (k lies within 0.2..5), so for
    // |x| <= 0.1 they sum to at most |k choose 6| |x|^6 / 0.9.
    const double next = std::abs (binomial[kTerms - 1] * (k - (kTerms - 1)) / kTerms);
    reach = next > 0.0 ? std::min (0.1, std::pow (kSeriesError * 0.9 / next, 1.0 / kTerms)) : 0.1;
}

float targetGain (float t, const CycleShape& s) noexcept
{
    float gain = 1.0f;
    if (const auto* kernel = kernelFor (gDefaultTarget.load (std::memory_order_relaxed)))
        kernel->targetGains (s, &t, &gain, 1);
    return gain;
}
} // namespace DuckEngine
#endif // HWY_ONCE
