// The SIMD bubble render, compiled for several instruction sets and picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synth/BubbleLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/BubbleLanes.h"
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
    const auto qf = hn::Floor (hn::MulAdd (x, hn::Set (d, 0.31830988618379067154f), hn::Set (d, 0.5f)));
    const auto q = hn::BitCast (di, hn::Add (qf, hn::Set (d, 8388608.0f)));
    auto r = hn::MulAdd (qf, hn::Set (d, -3.140625f), x);
    r = hn::MulAdd (qf, hn::Set (d, -9.676535897932e-4f), r);

    const auto y = hn::Mul (r, r);
    const auto low = hn::MulAdd (hn::Set (d, 8.33307858556509017944336e-3f), y,
                                 hn::Set (d, -1.66666597127914428710938e-1f));
    const auto high =
        hn::MulAdd (hn::Set (d, 2.6083159809786593541503e-6f), y, hn::Set (d, -1.981069071916863322258e-4f));
    const auto poly = hn::MulAdd (high, hn::Mul (y, y), low);
    const auto sine = hn::MulAdd (poly, hn::Mul (y, r), r);

    // Odd half-turns flip the sign.
    return hn::Xor (sine, hn::BitCast (d, hn::ShiftLeft<31> (q)));
}

// Lanes are bubbles; each lane runs the same single-precision recurrences as one bubble rendered
// sample by sample, so decays, glides, phases and ends come out bit for bit the same. Only the sine
// (a polynomial) and the order and rounding of the sum across bubbles differ.
void RenderLanes (Lanes& lanes, std::uint64_t* activeBits, float* HWY_RESTRICT left,
                  float* HWY_RESTRICT right, int numSamples, float sr, std::int32_t maxAge)
{
    const hn::CappedTag<float, 16> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto N = hn::Lanes (d);

    const auto twoPi = hn::Set (d, SynthConstants::twoPi);
    const auto halfSr = hn::Set (d, sr * 0.5f);
    const auto rate = hn::Set (d, sr);
    const auto threshold = hn::Set (d, endThreshold);
    const auto fadeLength = hn::Set (d, (float) fadeInSamples);
    const auto fadeEnd = hn::Set (di, fadeInSamples);
    const auto oldest = hn::Set (di, maxAge);
    const auto one = hn::Set (di, 1);
    const auto zero = hn::Zero (d);

    // Frequencies never exceed max (20 kHz, sr / 2), so above 20 kHz a sample advances the phase by
    // less than a turn and one conditional subtraction wraps it; slower rates keep the full loop.
    const auto singleWrap = sr > 20000.0f;

    HWY_ALIGN float sumsLeft[subRun * 16];
    HWY_ALIGN float sumsRight[subRun * 16];

    for (int start = 0; start < numSamples; start += subRun)
    {
        const auto n = std::min (subRun, numSamples - start);
        std::fill (sumsLeft, sumsLeft + (size_t) n * N, 0.0f);
        std::fill (sumsRight, sumsRight + (size_t) n * N, 0.0f);

        for (size_t i = 0; i < (size_t) size; i += N)
        {
            const auto word = activeBits[i / 64];
            const auto laneBits = N >= 64 ? word : (word >> (i % 64)) & ((std::uint64_t { 1 } << N) - 1);

            if (laneBits == 0)
                continue;

            auto amplitude = hn::Load (d, lanes.amplitude + i);
            const auto decay = hn::Load (d, lanes.decay + i);
            auto phase = hn::Load (d, lanes.phase + i);
            // A gliding lane adds its step up to half the rate; the others add 0 under no cap, unchanged.
            const auto rawStep = hn::Load (d, lanes.frequencyStep + i);
            const auto gliding = hn::Gt (rawStep, zero);
            const auto step = hn::IfThenElseZero (gliding, rawStep);
            const auto cap =
                hn::IfThenElse (gliding, halfSr, hn::Set (d, std::numeric_limits<float>::infinity()));
            auto frequency = hn::Load (d, lanes.frequency + i);
            const auto gainLeft = hn::Load (d, lanes.gainLeft + i);
            const auto gainRight = hn::Load (d, lanes.gainRight + i);
            auto age = hn::Load (di, lanes.age + i);
            auto alive = hn::RebindMask (d, hn::Ne (hn::Load (di, lanes.alive + i), hn::Zero (di)));

            // The age limit can only strike in this run if some lane gets old enough, and only
            // bubbles younger than 24 samples fade in.
            const auto mayAgeOut = ! hn::AllFalse (di, hn::Gt (hn::Add (age, hn::Set (di, n)), oldest));
            const auto mayFade = ! hn::AllFalse (di, hn::Lt (age, fadeEnd));

            for (int k = 0; k < n; ++k)
            {
                frequency = hn::Min (cap, hn::Add (frequency, step));

                auto s = hn::Mul (SinOfPhase (d, phase), amplitude);

                if (mayFade)
                {
                    const auto fading = hn::RebindMask (d, hn::Lt (age, fadeEnd));

                    if (! hn::AllFalse (d, fading))
                        s = hn::IfThenElse (fading, hn::Mul (hn::Div (hn::ConvertTo (d, age), fadeLength), s),
                                            s);
                }

                s = hn::IfThenElseZero (alive, s);

                amplitude = hn::Mul (amplitude, decay);
                phase = hn::Add (phase, hn::Div (hn::Mul (frequency, twoPi), rate));

                if (singleWrap)
                {
                    phase = hn::Sub (phase, hn::IfThenElseZero (hn::Ge (phase, twoPi), twoPi));
                }
                else
                {
                    for (auto wrap = hn::Ge (phase, twoPi); ! hn::AllFalse (d, wrap);
                         wrap = hn::Ge (phase, twoPi))
                        phase = hn::IfThenElse (wrap, hn::Sub (phase, twoPi), phase);
                }

                age = hn::Add (age, one);

                auto* l = sumsLeft + (size_t) k * N;
                auto* r = sumsRight + (size_t) k * N;
                hn::Store (hn::MulAdd (gainLeft, s, hn::Load (d, l)), d, l);
                hn::Store (hn::MulAdd (gainRight, s, hn::Load (d, r)), d, r);

                auto ended = hn::Lt (amplitude, threshold);

                if (mayAgeOut)
                    ended = hn::Or (ended, hn::RebindMask (d, hn::Gt (age, oldest)));

                alive = hn::AndNot (ended, alive);
            }

            hn::Store (amplitude, d, lanes.amplitude + i);
            hn::Store (phase, d, lanes.phase + i);
            hn::Store (frequency, d, lanes.frequency + i);
            hn::Store (age, di, lanes.age + i);
            hn::Store (hn::VecFromMask (di, hn::RebindMask (di, alive)), di, lanes.alive + i);

            for (size_t lane = i; lane < i + N; ++lane)
                if (lanes.alive[lane] == 0)
                    activeBits[lane / 64] &= ~(std::uint64_t { 1 } << (lane % 64));
        }

        for (int k = 0; k < n; ++k)
        {
            left[start + k] = hn::GetLane (hn::SumOfLanes (d, hn::Load (d, sumsLeft + (size_t) k * N)));
            right[start + k] = hn::GetLane (hn::SumOfLanes (d, hn::Load (d, sumsRight + (size_t) k * N)));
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
