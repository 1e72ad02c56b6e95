// The SIMD bubble render, compiled for several instruction sets and picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synth/BubbleLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/BubbleLanes.h"
#include "synth/SinOfPhase-inl.h"
#include "synth/Subnormals.h"
#include "synth/SynthConstants.h"

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace BubbleLanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Samples whose per-lane sums are kept at once; the accumulators stay in the first-level cache.
constexpr int subRun = 64;

// The widest vector the lanes take (AVX-512's sixteen floats). A sample's sums are kept in sixteen
// places, slot s in place s % 16, and added across the places in halves, the same additions in the
// same order on every instruction set: half[p] = places[p] + places[p + 8], then half[p] + half[p + 4],
// then (h0 + h2) + (h1 + h3).
constexpr size_t widest = 16;

HWY_INLINE float sumOfPlaces (const float* places)
{
    float half[8];

    for (size_t p = 0; p < 8; ++p)
        half[p] = places[p] + places[p + 8];

    for (size_t p = 0; p < 4; ++p)
        half[p] = half[p] + half[p + 4];

    return (half[0] + half[2]) + (half[1] + half[3]);
}

// Subnormals::flush on every lane.
template <class D, class V>
HWY_INLINE V FlushSubnormals (D d, V v)
{
    const hn::RebindToUnsigned<D> du;
    const auto bits = hn::BitCast (du, v);
    const auto subnormal = hn::Eq (hn::And (bits, hn::Set (du, 0x7f800000u)), hn::Zero (du));
    return hn::BitCast (d, hn::IfThenElse (subnormal, hn::And (bits, hn::Set (du, 0x80000000u)), bits));
}

// The sums of several samples' places at once: the same additions as sumOfPlaces, each on a vector
// of samples, the places brought together by shuffles between the levels. Writes the flushed sums
// of as many whole vectors of samples as n holds and returns how many samples that is.
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE int sumSamples (const float* places, float* out, int n)
{
    // Sixteen samples at a time; lane 4c + r of the last level holds sample 4r + c.
    const hn::FixedTag<float, 16> d;
    const auto order = hn::SetTableIndices (
        d, std::array<int32_t, 16> { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 }.data());
    auto done = 0;

    for (; done + 16 <= n; done += 16)
    {
        const auto* p = places + (size_t) done * widest;
        __m512 halves[8], quarters[4], pairs[2];

        for (int j = 0; j < 8; ++j)
        {
            const auto a = _mm512_load_ps (p + 32 * j), b = _mm512_load_ps (p + 32 * j + 16);
            halves[j] = _mm512_add_ps (_mm512_shuffle_f32x4 (a, b, 0x44), _mm512_shuffle_f32x4 (a, b, 0xee));
        }

        for (int m = 0; m < 4; ++m)
            quarters[m] = _mm512_add_ps (_mm512_shuffle_f32x4 (halves[2 * m], halves[2 * m + 1], 0x88),
                                         _mm512_shuffle_f32x4 (halves[2 * m], halves[2 * m + 1], 0xdd));

        for (int t = 0; t < 2; ++t)
        {
            const auto x = _mm512_castps_pd (quarters[2 * t]), y = _mm512_castps_pd (quarters[2 * t + 1]);
            pairs[t] = _mm512_add_ps (_mm512_castpd_ps (_mm512_unpacklo_pd (x, y)),
                                      _mm512_castpd_ps (_mm512_unpackhi_pd (x, y)));
        }

        const auto sums = hn::Vec512<float> { _mm512_add_ps (_mm512_shuffle_ps (pairs[0], pairs[1], 0x88),
                                                             _mm512_shuffle_ps (pairs[0], pairs[1], 0xdd)) };
        hn::StoreU (FlushSubnormals (d, hn::TableLookupLanes (sums, order)), d, out + done);
    }

    return done;
}
#elif HWY_TARGET == HWY_AVX2
HWY_INLINE int sumSamples (const float* places, float* out, int n)
{
    // Eight samples at a time; lane 4c + r of the last level holds sample 2r + c.
    const hn::FixedTag<float, 8> d;
    const auto order = hn::SetTableIndices (d, std::array<int32_t, 8> { 0, 4, 1, 5, 2, 6, 3, 7 }.data());
    auto done = 0;

    for (; done + 8 <= n; done += 8)
    {
        const auto* p = places + (size_t) done * widest;
        __m256 halves[8], quarters[4], pairs[2];

        for (int j = 0; j < 8; ++j)
            halves[j] = _mm256_add_ps (_mm256_load_ps (p + 16 * j), _mm256_load_ps (p + 16 * j + 8));

        for (int m = 0; m < 4; ++m)
            quarters[m] = _mm256_add_ps (_mm256_permute2f128_ps (halves[2 * m], halves[2 * m + 1], 0x20),
                                         _mm256_permute2f128_ps (halves[2 * m], halves[2 * m + 1], 0x31));

        for (int t = 0; t < 2; ++t)
        {
            const auto x = _mm256_castps_pd (quarters[2 * t]), y = _mm256_castps_pd (quarters[2 * t + 1]);
            pairs[t] = _mm256_add_ps (_mm256_castpd_ps (_mm256_unpacklo_pd (x, y)),
                                      _mm256_castpd_ps (_mm256_unpackhi_pd (x, y)));
        }

        const auto sums = hn::Vec256<float> { _mm256_add_ps (_mm256_shuffle_ps (pairs[0], pairs[1], 0x88),
                                                             _mm256_shuffle_ps (pairs[0], pairs[1], 0xdd)) };
        hn::StoreU (FlushSubnormals (d, hn::TableLookupLanes (sums, order)), d, out + done);
    }

    return done;
}
#elif HWY_TARGET != HWY_SCALAR
HWY_INLINE int sumSamples (const float* places, float* out, int n)
{
    // Four samples at a time, in order.
    const hn::FixedTag<float, 4> d;
    const hn::Repartition<uint64_t, decltype (d)> d64;
    auto done = 0;

    for (; done + 4 <= n; done += 4)
    {
        const auto* p = places + (size_t) done * widest;
        hn::Vec<decltype (d)> quarters[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto* s = p + widest * (size_t) k;
            quarters[k] = hn::Add (hn::Add (hn::Load (d, s), hn::Load (d, s + 8)),
                                   hn::Add (hn::Load (d, s + 4), hn::Load (d, s + 12)));
        }

        hn::Vec<decltype (d)> pairs[2];

        for (int t = 0; t < 2; ++t)
        {
            const auto x = hn::BitCast (d64, quarters[2 * t]), y = hn::BitCast (d64, quarters[2 * t + 1]);
            pairs[t] = hn::Add (hn::BitCast (d, hn::InterleaveLower (d64, x, y)),
                                hn::BitCast (d, hn::InterleaveUpper (d64, x, y)));
        }

        const auto sums =
            hn::Add (hn::ConcatEven (d, pairs[1], pairs[0]), hn::ConcatOdd (d, pairs[1], pairs[0]));
        hn::StoreU (FlushSubnormals (d, sums), d, out + done);
    }

    return done;
}
#else
HWY_INLINE int sumSamples (const float*, float*, int) { return 0; }
#endif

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
        , gainLeft (hn::Zero (d))
        , gainRight (hn::Zero (d))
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

        // A lane that has ended adds 0 (of either sign, which leaves any sum as it is) through gains of 0.
        gainLeft = hn::IfThenElseZero (alive, hn::Load (d, lanes.gainLeft + first));
        gainRight = hn::IfThenElseZero (alive, hn::Load (d, lanes.gainRight + first));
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

    // The samples, from the first, in which some lane is still fading in.
    int fadingSamples (D) const
    {
        const hn::RebindToSigned<D> di;
        const auto youngest = hn::GetLane (hn::MinOfLanes (di, age));
        return youngest >= fadeInSamples ? 0 : fadeInSamples - std::max (youngest, 0);
    }

    // Whether a sounding lane can end within the next n samples (at most subRun). The amplitude falls
    // by a product a sample, each rounded by at most 2^-24 of itself: a lane whose amplitude times its
    // decay to the power subRun clears the threshold by a thousandth cannot fall below it in a run.
    bool mayEnd (D d, int n, std::int32_t maxAge) const
    {
        const hn::RebindToSigned<D> di;
        auto fall = decay;

        for (int k = 1; k < subRun; k += k)
            fall = hn::Mul (fall, fall);

        const auto low = hn::Lt (hn::Mul (amplitude, fall), hn::Set (d, endThreshold * 1.001f));
        const auto old = hn::RebindMask (d, hn::Gt (hn::Add (age, hn::Set (di, n)), hn::Set (di, maxAge)));
        return ! hn::AllFalse (d, hn::And (alive, hn::Or (low, old)));
    }

    size_t i;
    V amplitude, decay, phase, step, cap, frequency, gainLeft, gainRight;
    VI age;
    M alive;
};

// Lanes are bubbles; each lane runs the same single-precision recurrences as one bubble rendered
// sample by sample, so decays, glides, phases and ends come out bit for bit the same. Only the sine
// (a polynomial) and the order and rounding of the sum across bubbles differ.
template <class D, bool singleWrap>
struct LaneStepper
{
    using V = hn::Vec<D>;
    using Group = LaneGroup<D>;

    LaneStepper (D d, float sr, std::int32_t maxAge)
        : twoPi (hn::Set (d, SynthConstants::twoPi))
        , rate (hn::Set (d, sr))
        , threshold (hn::Set (d, endThreshold))
        , fadeLength (hn::Set (d, (float) fadeInSamples))
        , fadeEnd (hn::Set (hn::RebindToSigned<D>(), fadeInSamples))
        , oldest (hn::Set (hn::RebindToSigned<D>(), maxAge))
        , one (hn::Set (hn::RebindToSigned<D>(), 1))
        , halfRate (sr * 0.5f)
        , sampleRate (sr)
        , maxAgeValue (maxAge)
    {
    }

    // One sample of a group: its contribution to the left and right sums, the group stepped on. The
    // age counts here only where the fade or the end test reads it; run() adds it up otherwise.
    template <bool mayFade, bool mayEnd>
    HWY_INLINE void advance (Group& g, V& left, V& right) const
    {
        const D d;
        g.frequency = hn::Min (g.cap, hn::Add (g.frequency, g.step));

        auto s = hn::Mul (SinOfPhase (d, g.phase), g.amplitude);

        if (mayFade)
        {
            const auto fading = hn::RebindMask (d, hn::Lt (g.age, fadeEnd));
            s = hn::IfThenElse (fading, hn::Mul (hn::Div (hn::ConvertTo (d, g.age), fadeLength), s), s);
        }

        if (mayEnd)
            s = hn::IfThenElseZero (g.alive, s);

        g.amplitude = hn::Mul (g.amplitude, g.decay);

        // The wrapped and unwrapped phase are both ready when the comparison is, which keeps the
        // sample-to-sample chain short. Frequencies never exceed max (20 kHz, sr / 2), so above 20 kHz
        // a sample advances the phase by less than a turn and one subtraction wraps it.
        const auto unwrapped = hn::Add (g.phase, hn::Div (hn::Mul (g.frequency, twoPi), rate));
        g.phase = hn::IfThenElse (hn::Ge (unwrapped, twoPi), hn::Sub (unwrapped, twoPi), unwrapped);

        if (! singleWrap)
            for (auto wrap = hn::Ge (g.phase, twoPi); ! hn::AllFalse (d, wrap);
                 wrap = hn::Ge (g.phase, twoPi))
                g.phase = hn::IfThenElse (wrap, hn::Sub (g.phase, twoPi), g.phase);

        if (mayFade || mayEnd)
            g.age = hn::Add (g.age, one);

        left = hn::Mul (g.gainLeft, s);
        right = hn::Mul (g.gainRight, s);

        if (mayEnd)
        {
            const auto ended =
                hn::Or (hn::Lt (g.amplitude, threshold), hn::RebindMask (d, hn::Gt (g.age, oldest)));
            g.alive = hn::AndNot (ended, g.alive);
        }
    }

    // Samples [from, to) of one or two groups that share their places: each sample's places become
    // (places + a) + b, from 0 when fresh, so slots add in slot order.
    template <bool fresh, bool paired, bool mayFade, bool mayEnd>
    HWY_INLINE void run (Group& a, Group& b, float* sumsLeft, float* sumsRight, int from, int to) const
    {
        const D d;

        for (int k = from; k < to; ++k)
        {
            auto* l = sumsLeft + (size_t) k * widest + a.i % widest;
            auto* r = sumsRight + (size_t) k * widest + a.i % widest;
            V aLeft, aRight;
            advance<mayFade, mayEnd> (a, aLeft, aRight);
            auto sumLeft = hn::Add (fresh ? hn::Zero (d) : hn::Load (d, l), aLeft);
            auto sumRight = hn::Add (fresh ? hn::Zero (d) : hn::Load (d, r), aRight);

            if (paired)
            {
                V bLeft, bRight;
                advance<mayFade, mayEnd> (b, bLeft, bRight);
                sumLeft = hn::Add (sumLeft, bLeft);
                sumRight = hn::Add (sumRight, bRight);
            }

            hn::Store (sumLeft, d, l);
            hn::Store (sumRight, d, r);
        }

        if (! (mayFade || mayEnd))
        {
            const auto steps = hn::Set (hn::RebindToSigned<D>(), to - from);
            a.age = hn::Add (a.age, steps);

            if (paired)
                b.age = hn::Add (b.age, steps);
        }
    }

    template <bool fresh, bool paired, bool mayEnd>
    HWY_INLINE void runAll (Group& a, Group& b, float* sumsLeft, float* sumsRight, int n) const
    {
        // Only bubbles younger than 24 samples fade in: the samples after the youngest's fade skip it.
        const auto fading =
            std::min (n, std::max (a.fadingSamples (D()), paired ? b.fadingSamples (D()) : 0));
        run<fresh, paired, true, mayEnd> (a, b, sumsLeft, sumsRight, 0, fading);
        run<fresh, paired, false, mayEnd> (a, b, sumsLeft, sumsRight, fading, n);
    }

    template <bool fresh, bool paired>
    HWY_INLINE void runAll (Group& a, Group& b, float* sumsLeft, float* sumsRight, int n,
                            std::int32_t maxAge) const
    {
        // The end test only in runs where some lane can end.
        if (a.mayEnd (D(), n, maxAge) || (paired && b.mayEnd (D(), n, maxAge)))
            runAll<fresh, paired, true> (a, b, sumsLeft, sumsRight, n);
        else
            runAll<fresh, paired, false> (a, b, sumsLeft, sumsRight, n);
    }

    // One bubble sounding alone in its group, over n samples: its recurrences one sample at a time,
    // the same operations as a lane's, then its sines a vector of samples at a time. The group's
    // other lanes have ended: they would add zeros, and what they hold is never read again.
    template <bool fresh>
    HWY_INLINE void runOne (Lanes& lanes, size_t lane, size_t first, std::uint64_t* activeBits,
                            float* sumsLeft, float* sumsRight, int n) const
    {
        const D d;
        HWY_ALIGN float phases[subRun + widest], amplitudes[subRun + widest], scales[subRun + widest];
        auto amplitude = lanes.amplitude[lane], phase = lanes.phase[lane], frequency = lanes.frequency[lane];
        const auto decay = lanes.decay[lane], rawStep = lanes.frequencyStep[lane];
        const auto gliding = rawStep > 0.0f;
        const auto step = gliding ? rawStep : 0.0f;
        const auto cap = gliding ? halfRate : std::numeric_limits<float>::infinity();
        const auto twoPiValue = SynthConstants::twoPi;
        auto age = lanes.age[lane];
        auto sounding = true;

        for (int k = 0; k < n; ++k)
        {
            frequency = std::min (cap, frequency + step);
            phases[k] = phase;
            amplitudes[k] = amplitude;
            // The fade-in's factor, 1 once it is over and 0 once the bubble has ended: a product
            // with 1 changes nothing, and one with 0 adds a zero.
            scales[k] = ! sounding ? 0.0f : age < fadeInSamples ? (float) age / (float) fadeInSamples : 1.0f;
            amplitude = amplitude * decay;
            phase = phase + (frequency * twoPiValue) / sampleRate;

            if (singleWrap)
                phase = phase >= twoPiValue ? phase - twoPiValue : phase;
            else
                while (phase >= twoPiValue)
                    phase = phase - twoPiValue;

            ++age;

            if (amplitude < endThreshold || age > maxAgeValue)
                sounding = false;
        }

        // The last vector's samples past the run are worked out too, from zeros.
        for (int k = n; k % (int) hn::Lanes (d) != 0; ++k)
            phases[k] = amplitudes[k] = scales[k] = 0.0f;

        lanes.amplitude[lane] = amplitude;
        lanes.phase[lane] = phase;
        lanes.frequency[lane] = frequency;
        lanes.age[lane] = age;

        if (! sounding)
        {
            lanes.alive[lane] = 0;
            activeBits[lane / 64] &= ~(std::uint64_t { 1 } << (lane % 64));
        }

        const auto gainLeft = hn::Set (d, lanes.gainLeft[lane]),
                   gainRight = hn::Set (d, lanes.gainRight[lane]);
        const auto place = lane % widest;
        HWY_ALIGN float left[subRun + widest], right[subRun + widest];

        for (int k = 0; k < n; k += (int) hn::Lanes (d))
        {
            auto s = hn::Mul (SinOfPhase (d, hn::Load (d, phases + k)), hn::Load (d, amplitudes + k));
            s = hn::Mul (hn::Load (d, scales + k), s);
            hn::Store (hn::Mul (gainLeft, s), d, left + k);
            hn::Store (hn::Mul (gainRight, s), d, right + k);
        }

        for (int k = 0; k < n; ++k)
        {
            auto* l = sumsLeft + (size_t) k * widest;
            auto* r = sumsRight + (size_t) k * widest;

            if (fresh)
            {
                std::fill_n (l + first % widest, hn::Lanes (d), 0.0f);
                std::fill_n (r + first % widest, hn::Lanes (d), 0.0f);
            }

            l[place] = l[place] + left[k];
            r[place] = r[place] + right[k];
        }
    }

    V twoPi, rate, threshold, fadeLength;
    hn::Vec<hn::RebindToSigned<D>> fadeEnd, oldest, one;
    float halfRate, sampleRate;
    std::int32_t maxAgeValue;
};

template <bool singleWrap>
void RenderLanesWith (Lanes& lanes, std::uint64_t* activeBits, float* HWY_RESTRICT left,
                      float* HWY_RESTRICT right, int numSamples, float sr, std::int32_t maxAge)
{
    const hn::CappedTag<float, 16> d;
    constexpr auto N = hn::MaxLanes (d);
    using Group = LaneGroup<decltype (d)>;
    const LaneStepper<decltype (d), singleWrap> stepper (d, sr, maxAge);

    // Each sample's sums in sixteen places whatever the lane count: the groups of one share of the
    // places (slot s in place s % 16) add in slot order, two at a time, so one group's wait for its
    // phase and glide overlaps the other's work; a share no group sounds in holds zeros.
    HWY_ALIGN float sumsLeft[subRun * widest];
    HWY_ALIGN float sumsRight[subRun * widest];
    constexpr auto shares = widest / N;
    size_t sounding[shares][size / widest];
    std::uint64_t soundingBits[shares][size / widest];

    for (int start = 0; start < numSamples; start += subRun)
    {
        const auto n = std::min (subRun, numSamples - start);
        int count[shares] {};

        for (size_t i = 0; i < (size_t) size; i += N)
        {
            const auto word = activeBits[i / 64];
            const auto laneBits = N >= 64 ? word : (word >> (i % 64)) & ((std::uint64_t { 1 } << N) - 1);

            if (laneBits != 0)
            {
                const auto share = (i % widest) / N;
                soundingBits[share][count[share]] = laneBits;
                sounding[share][count[share]++] = i;
            }
        }

        // One lane a vector, one place a share: where a single place holds bubbles, the others are 0
        // and adding 0 changes no sum (a place is never -0), so the sample's sum is that place.
        auto onlyPlace = -1;

        if (N == 1)
            for (size_t share = 0; share < shares; ++share)
                if (count[share] != 0)
                    onlyPlace = onlyPlace == -1 ? (int) share : -2;

        for (size_t share = 0; share < shares; ++share)
        {
            if (count[share] == 0 && onlyPlace >= 0)
                continue;

            if (count[share] == 0)
            {
                for (int k = 0; k < n; ++k)
                {
                    std::fill_n (sumsLeft + (size_t) k * widest + share * N, N, 0.0f);
                    std::fill_n (sumsRight + (size_t) k * widest + share * N, N, 0.0f);
                }

                continue;
            }

            // Where few bubbles sound (ordinary playing), a group with one bubble goes on its own, one
            // sample at a time, its sines then a vector of samples at a time; where many do, the
            // groups' pairs keep the vector unit busier. A one-lane vector gains nothing from it.
            const auto alone = [&] (int j) {
                return N > 1 && count[share] <= 2
                       && (soundingBits[share][j] & (soundingBits[share][j] - 1)) == 0;
            };

            for (auto j = 0; j < count[share];)
            {
                const auto first = sounding[share][j];

                if (alone (j))
                {
                    const auto lane =
                        first + (size_t) hwy::Num0BitsBelowLS1Bit_Nonzero64 (soundingBits[share][j]);

                    if (j == 0)
                        stepper.template runOne<true> (lanes, lane, first, activeBits, sumsLeft, sumsRight,
                                                       n);
                    else
                        stepper.template runOne<false> (lanes, lane, first, activeBits, sumsLeft, sumsRight,
                                                        n);

                    ++j;
                    continue;
                }

                Group a (d, lanes, first, sr * 0.5f);

                if (j + 1 < count[share] && ! alone (j + 1))
                {
                    Group b (d, lanes, sounding[share][j + 1], sr * 0.5f);

                    if (j == 0)
                        stepper.template runAll<true, true> (a, b, sumsLeft, sumsRight, n, maxAge);
                    else
                        stepper.template runAll<false, true> (a, b, sumsLeft, sumsRight, n, maxAge);

                    b.store (d, lanes, activeBits);
                    j += 2;
                }
                else
                {
                    if (j == 0)
                        stepper.template runAll<true, false> (a, a, sumsLeft, sumsRight, n, maxAge);
                    else
                        stepper.template runAll<false, false> (a, a, sumsLeft, sumsRight, n, maxAge);

                    ++j;
                }

                a.store (d, lanes, activeBits);
            }
        }

        if (onlyPlace >= 0)
        {
            for (int k = 0; k < n; ++k)
            {
                left[start + k] = Subnormals::flush (sumsLeft[(size_t) k * widest + (size_t) onlyPlace]);
                right[start + k] = Subnormals::flush (sumsRight[(size_t) k * widest + (size_t) onlyPlace]);
            }

            continue;
        }

        for (auto k = sumSamples (sumsLeft, left + start, n); k < n; ++k)
            left[start + k] = Subnormals::flush (sumOfPlaces (sumsLeft + (size_t) k * widest));

        for (auto k = sumSamples (sumsRight, right + start, n); k < n; ++k)
            right[start + k] = Subnormals::flush (sumOfPlaces (sumsRight + (size_t) k * widest));
    }
}

void RenderLanes (Lanes& lanes, std::uint64_t* activeBits, float* HWY_RESTRICT left,
                  float* HWY_RESTRICT right, int numSamples, float sr, std::int32_t maxAge)
{
    // Frequencies never exceed max (20 kHz, sr / 2), so above 20 kHz one subtraction wraps a phase;
    // slower rates keep the full loop.
    if (sr > 20000.0f)
        RenderLanesWith<true> (lanes, activeBits, left, right, numSamples, sr, maxAge);
    else
        RenderLanesWith<false> (lanes, activeBits, left, right, numSamples, sr, maxAge);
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
