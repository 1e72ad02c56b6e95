// What the bubble render cannot go below on each instruction set: 128 bubbles' sines, amplitudes,
// pan products and place sums alone, the phase advanced by one addition, with none of the glide,
// decay, phase step, wrap, end test, scheduler or output stage the engine also runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "FloorBenchmarks.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/SinOfPhase-inl.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace BubbleLanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Samples in 64-sample runs, each sample's sums in sixteen places, as the lanes keep them.
void SineFloor (float* phases, const float* amplitudes, const float* gainsLeft, const float* gainsRight,
                float* placesLeft, float* placesRight, int numSamples)
{
    const hn::CappedTag<float, 16> d;
    constexpr auto N = hn::MaxLanes (d);
    const auto step = hn::Set (d, 1.0e-4f);

    for (int start = 0; start < numSamples; start += 64)
    {
        for (size_t i = 0; i < 128; i += N)
        {
            auto phase = hn::Load (d, phases + i);
            const auto amplitude = hn::Load (d, amplitudes + i);
            const auto gainLeft = hn::Load (d, gainsLeft + i), gainRight = hn::Load (d, gainsRight + i);

            for (size_t k = 0; k < 64; ++k)
            {
                auto* l = placesLeft + k * 16 + i % 16;
                auto* r = placesRight + k * 16 + i % 16;
                const auto s = hn::Mul (SinOfPhase (d, phase), amplitude);
                hn::Store (hn::Add (hn::Load (d, l), hn::Mul (gainLeft, s)), d, l);
                hn::Store (hn::Add (hn::Load (d, r), hn::Mul (gainRight, s)), d, r);
                phase = hn::Add (phase, step);
            }

            hn::Store (phase, d, phases + i);
        }
    }
}
} // namespace HWY_NAMESPACE
} // namespace BubbleLanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <benchmark/benchmark.h>

#include <string>

namespace BubbleLanes
{
HWY_EXPORT (SineFloor);

namespace
{
void sineFloor (benchmark::State& state, std::int64_t target)
{
    hwy::SetSupportedTargetsForTest (target);
    alignas (64) float phases[128], amplitudes[128], gainsLeft[128], gainsRight[128];
    alignas (64) float placesLeft[64 * 16] {}, placesRight[64 * 16] {};

    for (int i = 0; i < 128; ++i)
    {
        amplitudes[i] = 0.5f;
        gainsLeft[i] = 0.6f;
        gainsRight[i] = 0.8f;
    }

    for (auto _ : state)
    {
        // Back to the start each block, so the phases stay within the sine's range.
        for (int i = 0; i < 128; ++i)
            phases[i] = 0.04f * (float) i;

        HWY_DYNAMIC_DISPATCH (SineFloor)
        (phases, amplitudes, gainsLeft, gainsRight, placesLeft, placesRight, 512);
        benchmark::DoNotOptimize (placesLeft);
        benchmark::DoNotOptimize (placesRight);
    }

    hwy::SetSupportedTargetsForTest (0);
    state.counters["ns/bubble-sample"] = benchmark::Counter (
        (double) state.iterations() * 512 * 128, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

const bool registered = []
{
    for (const auto target : hwy::SupportedAndGeneratedTargets())
        benchmark::RegisterBenchmark ((std::string ("floor/") + hwy::TargetName (target)).c_str(), sineFloor,
                                      target);

    return true;
}();
} // namespace
} // namespace BubbleLanes
#endif
