#pragma once

#include <cstdint>

// The scheduler's Gaussians for a run of samples at once, in SIMD: the same bits as nextGaussian
// gives for the same two draws, on every instruction set (every draw checked in
// tests/exhaustive/DrawIdentityTests.cpp).
namespace GaussianLanes
{
// g[i] = sqrt (-2 ln max (u1, smallest normal)) cos (2 pi u2) of the generator's next n pairs of draws
// from seed (n at most half its jumps ahead): pair i's u1 and u2 are the draws 2i + 1 and 2i + 2 steps
// on. The generator itself is not touched.
void gaussiansAhead (int64_t seed, float* g, int n) noexcept;

// DrawMath::logOf and DrawMath::cosOf as the runs work them out, for n a multiple of 64: for the
// check that every value the draws can give comes out the same, bit for bit.
void logarithms (const float* u, float* out, int n) noexcept;
void cosines (const float* x, float* out, int n) noexcept;

// The name of the instruction set the run is worked out on here.
const char* targetName() noexcept;
} // namespace GaussianLanes
