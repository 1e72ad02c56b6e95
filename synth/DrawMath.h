#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The logarithm and cosine of the Gaussian draw, in one definition that scalar and SIMD code share
// (and the sine, exponential and power of ten a bubble starts with, in the same manner):
// each is worked out in double precision, to well under a float's rounding step, and rounded once,
// so the result is the correctly rounded float but for inputs a hair from a halfway point. The
// vector form (synth/GaussianLanes.cpp) runs these very operations in this very order, without fused
// multiply-adds, so both give the same bits on every instruction set.
namespace DrawMath
{
inline constexpr double sqrtTwo = 1.4142135623730951;
inline constexpr double ln2 = 0.69314718055994531;
inline constexpr double twoOverPi = 0.63661977236758134;

// pi / 2 in two parts: the first with trailing zeros, so a multiple up to 4 of it is exact.
inline constexpr double halfPiHigh = 1.5707963267341256;
inline constexpr double halfPiLow = 6.0771005065061922e-11;

// 2 / (2k + 1), k = 1..10: ln m = 2 atanh s = 2s + s z (2/3 + z (2/5 + ...)), s = (m - 1) / (m + 1), z = s^2.
inline constexpr double logTerms[] = { 2.0 / 3.0,  2.0 / 5.0,  2.0 / 7.0,  2.0 / 9.0,  2.0 / 11.0,
                                       2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0 };

// Taylor terms for |r| <= pi / 4: sin r = r + r z (s1 + z (s2 + ...)), cos r = 1 + z (c1 + z (c2 + ...)).
inline constexpr double sinTerms[] = {
    -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,         1.0 / 362880.0,
    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0
};
inline constexpr double cosTerms[] = { -1.0 / 2.0,           1.0 / 24.0,
                                       -1.0 / 720.0,         1.0 / 40320.0,
                                       -1.0 / 3628800.0,     1.0 / 479001600.0,
                                       -1.0 / 87178291200.0, 1.0 / 20922789888000.0 };

// ln x for a positive normal x, to a few steps of a double; the float form rounds it once.
inline double lnOf (double d) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &d, sizeof (bits));

    // x = m 2^e with m in [1, 2), then m in [sqrt 1/2, sqrt 2) so that |s| stays below 0.172.
    auto e = (double) (bits >> 52) - 1023.0;
    const auto mantissaBits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
    double m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    if (m > sqrtTwo)
    {
        m = m * 0.5;
        e = e + 1.0;
    }

    const auto s = (m - 1.0) / (m + 1.0);
    const auto z = s * s;
    auto p = logTerms[9];

    for (int k = 8; k >= 0; --k)
        p = p * z + logTerms[k];

    const auto lnM = (s + s) + (s * z) * p;
    return e * ln2 + lnM;
}

inline float logOf (float x) noexcept { return (float) lnOf ((double) x); }

// The sine and cosine of x - k pi / 2 for the quarter turn k nearest x in [0, 2 pi].
struct QuarterTurn
{
    double k, sine, cosine;
};

inline QuarterTurn quarterTurnOf (double d) noexcept
{
    const auto k = std::nearbyint (d * twoOverPi); // 0 to 4
    const auto r = (d - k * halfPiHigh) - k * halfPiLow;
    const auto z = r * r;

    auto ps = sinTerms[6];

    for (int i = 5; i >= 0; --i)
        ps = ps * z + sinTerms[i];

    auto pc = cosTerms[7];

    for (int i = 6; i >= 0; --i)
        pc = pc * z + cosTerms[i];

    return { k, r + (r * z) * ps, 1.0 + z * pc };
}

// A function's value at x from its values a at the nearest quarter turn and b a quarter turn on: a, b,
// -a, -b, a for k = 0 to 4; rounded once.
inline float atQuarterTurn (double k, double a, double b) noexcept
{
    const auto value = k == 1.0 || k == 3.0 ? b : a;
    return (float) (k == 2.0 || k == 3.0 ? -value : value);
}

// cos x and sin x for a float x in [0, 2 pi].
inline float cosOf (float x) noexcept
{
    const auto [k, sine, cosine] = quarterTurnOf ((double) x);
    return atQuarterTurn (k, cosine, -sine);
}

inline float sinOf (float x) noexcept
{
    const auto [k, sine, cosine] = quarterTurnOf ((double) x);
    return atQuarterTurn (k, sine, cosine);
}

// e^x in double precision for |x| below 700: x = k ln 2 + r with |r| <= ln 2 / 2, e^r from its Taylor
// series to well under a double's step, and 2^k put into the exponent. Every step is a plain IEEE
// operation, so the result is the same on every machine.
inline double expOf (double x) noexcept
{
    // ln 2 in two parts, the first with trailing zeros so that k times it is exact.
    constexpr double log2e = 1.4426950408889634, ln2High = 6.93147180369123816490e-01,
                     ln2Low = 1.90821492927058770002e-10;
    const auto k = std::nearbyint (x * log2e);
    const auto r = (x - k * ln2High) - k * ln2Low;
    // 1 + r (1 + r / 2 (1 + r / 3 (... (1 + r / 13)))): the last term is below 4e-18 of the sum.
    auto p = 1.0;

    for (int n = 13; n >= 1; --n)
        p = 1.0 + (p * r) / (double) n;

    const auto exponent = (std::uint64_t) ((std::int64_t) k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof (scale));
    return p * scale;
}

// e^x and 10^x of a float, rounded once from the double.
inline float expOf (float x) noexcept { return (float) expOf ((double) x); }
inline float exp10Of (float x) noexcept { return (float) expOf ((double) x * 2.302585092994046); }
} // namespace DrawMath
