#pragma once

#include <cstdint>

// The bubble pool laid out for SIMD: one array per quantity over the 128 slots.
namespace BubbleLanes
{
inline constexpr int size = 128;
inline constexpr int fadeInSamples = 24;
inline constexpr float endThreshold = 0.0001f;
inline constexpr double longestLifeSeconds = 10.0;

struct Lanes
{
    alignas (64) float amplitude[size] {};
    alignas (64) float decay[size] {};
    alignas (64) float phase[size] {};
    alignas (64) float frequencyStep[size] {};
    alignas (64) float frequency[size] {};
    alignas (64) float gainLeft[size] {};  // cos (pan * pi / 2), fixed for a bubble's life
    alignas (64) float gainRight[size] {}; // sin (pan * pi / 2)
    alignas (64) float pan[size] {};
    alignas (64) std::int32_t age[size] {};
    alignas (64) std::int32_t alive[size] {}; // -1 while sounding, 0 once ended
};

// Renders numSamples of every slot whose bit is set in activeBits, writing the left and right sums
// (0 where nothing sounds) and clearing the bits of bubbles that end. maxAge is the longest life in samples.
// Its plain form, a bubble and a sample at a time: tests/oracle/DirectBubbleRender.h.
void render (Lanes& lanes, std::uint64_t* activeBits, float* left, float* right, int numSamples, float sr,
             std::int32_t maxAge) noexcept;

// The name of the instruction set the render runs on here.
const char* targetName() noexcept;
} // namespace BubbleLanes
