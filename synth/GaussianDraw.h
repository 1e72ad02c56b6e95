#pragma once

#include "DrawMath.h"
#include "SynthConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A standard normal value from two uniform draws u1 and u2 in [0, 1) (Box-Muller, cosine branch), with
// the logarithm and cosine that the SIMD runs of the same draws use (synth/GaussianLanes.h).
inline float gaussianOf (float u1, float u2) noexcept
{
    // A draw of exactly 0 would give an infinite value that poisons the voice for good;
    // the smallest normal float keeps the result finite (about 13.2) and the draw count unchanged.
    const auto first = std::max (u1, std::numeric_limits<float>::min());
    return std::sqrt (-2.0f * DrawMath::logOf (first)) * DrawMath::cosOf (SynthConstants::twoPi * u2);
}

// The same from the next two draws, u1 first.
// UniformSource is anything with float nextFloat() giving [0, 1): RandomSource or a test script.
template <typename UniformSource>
float nextGaussian (UniformSource& draws) noexcept
{
    const auto u1 = draws.nextFloat();
    const auto u2 = draws.nextFloat();
    return gaussianOf (u1, u2);
}
