#pragma once

#include "DrawMath.h"
#include "SynthConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A standard normal value from two uniform draws (Box-Muller, cosine branch), with the logarithm and
// cosine that the SIMD runs of the same draws use (synth/GaussianLanes.h).
// UniformSource is anything with float nextFloat() giving [0, 1): RandomSource or a test script.
template <typename UniformSource>
float nextGaussian (UniformSource& draws) noexcept
{
    // A draw of exactly 0 would give an infinite value that poisons the voice for good;
    // the smallest normal float keeps the result finite (about 13.2) and the draw count unchanged.
    const auto u1 = std::max (draws.nextFloat(), std::numeric_limits<float>::min());
    const auto u2 = draws.nextFloat();
    return std::sqrt (-2.0f * DrawMath::logOf (u1)) * DrawMath::cosOf (SynthConstants::twoPi * u2);
}
