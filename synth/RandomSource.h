#pragma once

#include <cstdint>
#include <limits>

// A voice's random generator: the framework's 48-bit linear congruential generator (juce::Random),
// s -> (s * 0x5deece66d + 11) mod 2^48, and its conversion to a float in [0, 1). Seeded with 1 until
// told otherwise; the plug-in's voices seed it from the framework's random seeding.
class RandomSource
{
public:
    static constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

    RandomSource() noexcept = default;
    explicit RandomSource (int64_t initialSeed) noexcept
        : seed (initialSeed)
    {
    }

    void setSeed (int64_t newSeed) noexcept { seed = newSeed; }
    int64_t getSeed() const noexcept { return seed; }

    static int64_t step (int64_t state) noexcept
    {
        return (int64_t) ((((uint64_t) state) * multiplier + increment) & mask);
    }

    // The float a state gives: its upper 32 of 48 bits over 2^32, kept below 1.
    static float toFloat (int64_t state) noexcept
    {
        const auto result = static_cast<float> (static_cast<uint32_t> ((int) (state >> 16)))
                            / (static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    float nextFloat() noexcept
    {
        seed = step (seed);
        return toFloat (seed);
    }

private:
    int64_t seed = 1;
};
