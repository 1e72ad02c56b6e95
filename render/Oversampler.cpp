/*
 * Reads a value between two samples as a weighted sum of the sixteen samples around it, with the
 * weights for each phase worked out once, on the first call, and shared by later ones.
 */
#include "Oversampler.h"

#include "TakeMath.h"

#include <array>

namespace
{
constexpr int halfTaps = 8; // samples either side of the point interpolated

// Hann-windowed sinc, one set of taps per oversampled phase.
const std::array<std::array<double, 2 * halfTaps>, Oversampler::factor>& taps()
{
    static const auto table = []
    {
        std::array<std::array<double, 2 * halfTaps>, Oversampler::factor> t {};

        for (int phase = 0; phase < Oversampler::factor; ++phase)
        {
            const auto fraction = (double) phase / Oversampler::factor;

            for (int k = 0; k < 2 * halfTaps; ++k)
            {
                const auto d = fraction - (double) (k - halfTaps + 1); // distance from sample n + k - 7
                const auto sinc = d == 0.0 ? 1.0 : TakeMath::sinPi (d) / (TakeMath::pi * d);
                // The window is 1 at d = 0 and falls to 0 at d = 8 or -8, the furthest a tap
                // reaches (phase 0, k = 15 gives d = -8).
                const auto window = 0.5 + 0.5 * TakeMath::cosPi (d / (double) halfTaps);
                t[(size_t) phase][(size_t) k] = sinc * window;
            }
        }

        return t;
    }();

    return table;
}
} // namespace

double Oversampler::interpolate (const float* x, int numSamples, int n, int phase) noexcept
{
    const auto& h = taps()[(size_t) phase];
    auto sum = 0.0;

    for (int k = 0; k < 2 * halfTaps; ++k)
    {
        const auto i = n + k - halfTaps + 1;

        // At n = 0 the index i runs from -7 to 8, so the first seven taps are skipped.
        if (i >= 0 && i < numSamples)
            sum += h[(size_t) k] * (double) x[i];
    }

    return sum;
}
