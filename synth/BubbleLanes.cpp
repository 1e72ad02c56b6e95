// The SIMD bubble render, compiled for several instruction sets and picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synth/BubbleLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/BubbleLanes.h"
#include "synth/Subnormals.h"
#include "synth/SynthConstants.h"

#include <hwy/highway.h>

#include <algorithm>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace BubbleLanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Samples whose per-lane sums are kept at once; the accumulators stay in the first-level cache.
constexpr int subRun = 64;

// sin (x) for a phase x in [0, 3 pi): one reduction to [-pi/2, pi/2] by a two-part pi, then an odd
// polynomial. Absolute error below 1e-6 over the phase range (a test checks every instruction set).
template <class D, class V>
HWY_INLINE V SinOfPhase (D d, V x)
{
    const hn::RebindToSigned<D> di;

    // The nearest half-turn, x / pi + 1/2 rounded down (it is positive); its parity is the low bit of
    // its integer in the mantissa of 2^23 + q, which spares the float-to-integer conversion's checks.
    const auto qf =
        hn::Floor (hn::Add (hn::Mul (x, hn::Set (d, 0.31830988618379067154f)), hn::Set (d, 0.5f)));
    const auto q = hn::BitCast (di, hn::Add (qf, hn::Set (d, 8388608.0f)));
    auto r = hn::Add (hn::Mul (qf, hn::Set (d, -3.140625f)), x);
    r = hn::Add (hn::Mul (qf, hn::Set (d, -9.676535897932e-4f)), r);

    const auto y = hn::Mul (r, r);
    const auto low = hn::Add (hn::Mul (hn::Set (d, 8.33307858556509017944336e-3f), y),
                              hn::Set (d, -1.66666597127914428710938e-1f));
    const auto high = hn::Add (hn::Mul (hn::Set (d, 2.6083159809786593541503e-6f), y),
                               hn::Set (d, -1.981069071916863322258e-4f));
    const auto poly = hn::Add (hn::Mul (high, hn::Mul (y, y)), low);
    const auto sine = hn::Add (hn::Mul (poly, hn::Mul (y, r)), r);

    // Odd half-turns flip the sign.
    return hn::Xor (sine, hn::BitCast (d, hn::ShiftLeft<31> (q)));
}

// The widest vector the lanes take (AVX-512's sixteen floats), and the sum of one sample's sixteen
// places in halves: the same additions in the same order on every instruction set.
constexpr size_t widest = 16;

HWY_INLINE float sumOfPlaces (const float* places)
{
#if HWY_TARGET <= HWY_AVX3 || HWY_TARGET == HWY_SCALAR
    // The compiler makes vector adds of these itself on AVX-512.
    float half[8];

    for (size_t p = 0; p < 8; ++p)
        half[p] = places[p] + places[p + 8];

    for (size_t p = 0; p < 4; ++p)
        half[p] = half[p] + half[p + 4];

    return (half[0] + half[2]) + (half[1] + half[3]);
#else
    // The same additions four lanes at a time, which the compiler does not find on these targets:
    // half[p] = places[p] + places[p + 8], then half[p] + half[p + 4], then (h0 + h2) + (h1 + h3).
    const hn::FixedTag<float, 4> d4;
    const auto h = hn::Add (hn::Add (hn::Load (d4, places), hn::Load (d4, places + 8)),
                            hn::Add (hn::Load (d4, places + 4), hn::Load (d4, places + 12)));
    const auto pairs = hn::Add (h, hn::Shuffle1032 (h));
    return hn::GetLane (pairs) + hn::ExtractLane (pairs, 1);
#endif
}

// One group of lanes as registers: its state loaded from the lanes, stepped sample by sample, stored back.
template <class D>
struct LaneGroup
{
    using V = hn::Vec<D>;
    using VI = hn::Vec<hn::RebindToSigned<D>>;
    using M = hn::Mask<D>;

    LaneGroup (D d, const Lanes& lanes, size_t first, float halfRate)
        : i (first)
        , amplitude (hn::Load (d, lanes.amplitude + first))
        , decay (hn::Load (d, lanes.decay + first))
        , phase (hn::Load (d, lanes.phase + first))
        , step (hn::Zero (d))
        , cap (hn::Zero (d))
        , frequency (hn::Load (d, lanes.frequency + first))
        , gainLeft (hn::Load (d, lanes.gainLeft + first))
        , gainRight (hn::Load (d, lanes.gainRight + first))
        , age (hn::Load (hn::RebindToSigned<D>(), lanes.age + first))
        , alive (hn::RebindMask (d, hn::Ne (hn::Load (hn::RebindToSigned<D>(), lanes.alive + first),
                                            hn::Zero (hn::RebindToSigned<D>()))))
    {
        // A gliding lane adds its step up to half the rate; the others add 0 under no cap, unchanged.
        const auto rawStep = hn::Load (d, lanes.frequencyStep + first);
        const auto gliding = hn::Gt (rawStep, hn::Zero (d));
        step = hn::IfThenElseZero (gliding, rawStep);
        cap = hn::IfThenElse (gliding, hn::Set (d, halfRate),
                              hn::Set (d, std::numeric_limits<float>::infinity()));
    }

    void store (D d, Lanes& lanes, std::uint64_t* activeBits) const
    {
        const hn::RebindToSigned<D> di;
        hn::Store (amplitude, d, lanes.amplitude + i);
        hn::Store (phase, d, lanes.phase + i);
        hn::Store (frequency, d, lanes.frequency + i);
        hn::Store (age, di, lanes.age + i);
        hn::Store (hn::VecFromMask (di, hn::RebindMask (di, alive)), di, lanes.alive + i);

        for (size_t lane = i; lane < i + hn::Lanes (d); ++lane)
            if (lanes.alive[lane] == 0)
                activeBits[lane / 64] &= ~(std::uint64_t { 1 } << (lane % 64));
    }

    size_t i;
    V amplitude, decay, phase, step, cap, frequency, gainLeft, gainRight;
    VI age;
    M alive;
};

// Lanes are bubbles; each lane runs the same single-precision recurrences as one bubble rendered
// sample by sample, so decays, glides, phases and ends come out bit for bit the same. Only the sine
// (a polynomial) and the order and rounding of the sum across bubbles differ.
void RenderLanes (Lanes& lanes, std::uint64_t* activeBits, float* HWY_RESTRICT left,
                  float* HWY_RESTRICT right, int numSamples, float sr, std::int32_t maxAge)
{
    const hn::CappedTag<float, 16> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto N = hn::Lanes (d);
    using Group = LaneGroup<decltype (d)>;

    const auto twoPi = hn::Set (d, SynthConstants::twoPi);
    const auto rate = hn::Set (d, sr);
    const auto threshold = hn::Set (d, endThreshold);
    const auto fadeLength = hn::Set (d, (float) fadeInSamples);
    const auto fadeEnd = hn::Set (di, fadeInSamples);
    const auto oldest = hn::Set (di, maxAge);
    const auto one = hn::Set (di, 1);

    // Frequencies never exceed max (20 kHz, sr / 2), so above 20 kHz a sample advances the phase by
    // less than a turn and one conditional subtraction wraps it; slower rates keep the full loop.
    const auto singleWrap = sr > 20000.0f;

    // One sample of a group, its contribution added to the sample's per-lane sums.
    const auto advance = [&] (Group& g, bool mayFade, bool mayAgeOut, float* l, float* r)
    {
        g.frequency = hn::Min (g.cap, hn::Add (g.frequency, g.step));

        auto s = hn::Mul (SinOfPhase (d, g.phase), g.amplitude);

        if (mayFade)
        {
            const auto fading = hn::RebindMask (d, hn::Lt (g.age, fadeEnd));

            if (! hn::AllFalse (d, fading))
                s = hn::IfThenElse (fading, hn::Mul (hn::Div (hn::ConvertTo (d, g.age), fadeLength), s), s);
        }

        s = hn::IfThenElseZero (g.alive, s);

        g.amplitude = hn::Mul (g.amplitude, g.decay);
        g.phase = hn::Add (g.phase, hn::Div (hn::Mul (g.frequency, twoPi), rate));

        if (singleWrap)
        {
            g.phase = hn::Sub (g.phase, hn::IfThenElseZero (hn::Ge (g.phase, twoPi), twoPi));
        }
        else
        {
            for (auto wrap = hn::Ge (g.phase, twoPi); ! hn::AllFalse (d, wrap);
                 wrap = hn::Ge (g.phase, twoPi))
                g.phase = hn::IfThenElse (wrap, hn::Sub (g.phase, twoPi), g.phase);
        }

        g.age = hn::Add (g.age, one);

        hn::Store (hn::Add (hn::Mul (g.gainLeft, s), hn::Load (d, l)), d, l);
        hn::Store (hn::Add (hn::Mul (g.gainRight, s), hn::Load (d, r)), d, r);

        auto ended = hn::Lt (g.amplitude, threshold);

        if (mayAgeOut)
            ended = hn::Or (ended, hn::RebindMask (d, hn::Gt (g.age, oldest)));

        g.alive = hn::AndNot (ended, g.alive);
    };

    // Each sample's sums in sixteen places whatever the lane count, slot s always in place s % 16, and
    // added up across the places in one fixed order: the sum comes out the same on every
    // instruction set (a group of fewer lanes fills its share of the places, skipping adds only zeros).
    HWY_ALIGN float sumsLeft[subRun * widest];
    HWY_ALIGN float sumsRight[subRun * widest];
    size_t sounding[size];

    for (int start = 0; start < numSamples; start += subRun)
    {
        const auto n = std::min (subRun, numSamples - start);
        std::fill (sumsLeft, sumsLeft + (size_t) n * widest, 0.0f);
        std::fill (sumsRight, sumsRight + (size_t) n * widest, 0.0f);

        auto groups = 0;

        for (size_t i = 0; i < (size_t) size; i += N)
        {
            const auto word = activeBits[i / 64];
            const auto laneBits = N >= 64 ? word : (word >> (i % 64)) & ((std::uint64_t { 1 } << N) - 1);

            if (laneBits != 0)
                sounding[groups++] = i;
        }

        // The age limit can only strike in this run if some lane gets old enough, and only
        // bubbles younger than 24 samples fade in.
        const auto mayAgeOut = [&] (const Group& g)
        { return ! hn::AllFalse (di, hn::Gt (hn::Add (g.age, hn::Set (di, n)), oldest)); };
        const auto mayFade = [&] (const Group& g) { return ! hn::AllFalse (di, hn::Lt (g.age, fadeEnd)); };

        // Two groups at a time, so one group's wait for its phase and glide overlaps the other's
        // work; each sample's sums still take the groups in slot order.
        auto j = 0;

        for (; j + 1 < groups; j += 2)
        {
            Group a (d, lanes, sounding[j], sr * 0.5f), b (d, lanes, sounding[j + 1], sr * 0.5f);
            const auto fade = mayFade (a) || mayFade (b);
            const auto ageOut = mayAgeOut (a) || mayAgeOut (b);

            for (int k = 0; k < n; ++k)
            {
                auto* l = sumsLeft + (size_t) k * widest;
                auto* r = sumsRight + (size_t) k * widest;
                advance (a, fade, ageOut, l + a.i % widest, r + a.i % widest);
                advance (b, fade, ageOut, l + b.i % widest, r + b.i % widest);
            }

            a.store (d, lanes, activeBits);
            b.store (d, lanes, activeBits);
        }

        if (j < groups)
        {
            Group a (d, lanes, sounding[j], sr * 0.5f);
            const auto fade = mayFade (a);
            const auto ageOut = mayAgeOut (a);

            for (int k = 0; k < n; ++k)
                advance (a, fade, ageOut, sumsLeft + (size_t) k * widest + a.i % widest,
                         sumsRight + (size_t) k * widest + a.i % widest);

            a.store (d, lanes, activeBits);
        }

        for (int k = 0; k < n; ++k)
        {
            left[start + k] = Subnormals::flush (sumOfPlaces (sumsLeft + (size_t) k * widest));
            right[start + k] = Subnormals::flush (sumOfPlaces (sumsRight + (size_t) k * widest));
        }
    }
}

const char* TargetName() { return hwy::TargetName (HWY_TARGET); }
} // namespace HWY_NAMESPACE
} // namespace BubbleLanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace BubbleLanes
{
HWY_EXPORT (RenderLanes);
HWY_EXPORT (TargetName);

void render (Lanes& lanes, std::uint64_t* activeBits, float* left, float* right, int numSamples, float sr,
             std::int32_t maxAge) noexcept
{
    if (activeBits[0] == 0 && activeBits[1] == 0)
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    HWY_DYNAMIC_DISPATCH (RenderLanes) (lanes, activeBits, left, right, numSamples, sr, maxAge);
}

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH (TargetName)(); }
} // namespace BubbleLanes
#endif
