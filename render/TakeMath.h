#pragma once

#include "synth/DrawMath.h"

// The few functions a take's shaping, levelling and loudness figures need, from plain IEEE
// operations in a fixed order (the series the voices' draws use): the same bits on every vector
// unit, C library and compiler, where the library's own sine, power or logarithm may differ in the
// last place from one machine or release to the next, and one such step changes a levelled take.
namespace TakeMath
{
inline constexpr double pi = 3.141592653589793;
inline constexpr double ln10 = 2.302585092994046;

// The sine and cosine of pi t, for any finite t. t less its nearest half turn count is exact, so
// the only rounding before the series is the one product with pi.
struct SineCosine
{
    double sine, cosine;
};

inline SineCosine sinCosPi (double t) noexcept
{
    const auto quarters = std::nearbyint (t + t);
    // Within a quarter turn already, so the quarter turn it finds is 0.
    const auto near = DrawMath::quarterTurnOf (pi * (t - 0.5 * quarters));
    const auto s = near.sine, c = near.cosine;
    const auto turn = (int) std::fmod (quarters, 4.0);

    switch (turn < 0 ? turn + 4 : turn)
    {
        case 1:
            return { c, -s };
        case 2:
            return { -s, -c };
        case 3:
            return { -c, s };
        default:
            return { s, c };
    }
}

inline double sinPi (double t) noexcept { return sinCosPi (t).sine; }
inline double cosPi (double t) noexcept { return sinCosPi (t).cosine; }

inline double log10Of (double x) noexcept { return DrawMath::lnOf (x) / ln10; }

// Decibels to a plain gain and back; no gain is -inf dB.
inline double gainOf (double decibels) noexcept { return DrawMath::expOf (decibels * (ln10 / 20.0)); }

inline double decibelsOf (double gain) noexcept { return gain > 0.0 ? 20.0 * log10Of (gain) : -HUGE_VAL; }
} // namespace TakeMath
