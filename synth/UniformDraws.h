#pragma once

#include "RandomSource.h"

#include <array>
#include <cstddef>

// The framework's generator, s -> (s * 0x5deece66d + 11) mod 2^48, taken k steps at a time: jump k is
// k steps as one multiply and add.
namespace UniformJumps
{
inline constexpr uint64_t multiplier = RandomSource::multiplier, increment = RandomSource::increment,
                          mask = RandomSource::mask;
inline constexpr int mostAhead = 128;

struct Jump
{
    uint64_t multiplier, increment;
};

constexpr std::array<Jump, mostAhead + 1> makeTable() noexcept
{
    std::array<Jump, mostAhead + 1> table {};
    table[0] = { 1, 0 };

    for (size_t k = 1; k < table.size(); ++k)
        table[k] = { (table[k - 1].multiplier * multiplier) & mask,
                     (table[k - 1].increment * multiplier + increment) & mask };

    return table;
}

inline constexpr auto table = makeTable();
} // namespace UniformJumps

// The voice's RandomSource stepped inline, without a call per draw. It takes the generator's seed and
// hands it back when done, and can work out draws ahead, or skip them, by jumping the generator.
class UniformDraws
{
public:
    // The most draws worked out ahead at once.
    static constexpr int mostAhead = UniformJumps::mostAhead;

    explicit UniformDraws (RandomSource& generatorToUse) noexcept
        : generator (generatorToUse)
        , seed (generatorToUse.getSeed())
    {
    }

    ~UniformDraws() { generator.setSeed (seed); }

    float nextFloat() noexcept
    {
        seed = RandomSource::step (seed);
        return RandomSource::toFloat (seed);
    }

    int64_t getSeed() const noexcept { return seed; }
    void setSeed (int64_t newSeed) noexcept { seed = newSeed; }

    // The generator's state after `count` more draws from `state` (count up to mostAhead).
    static int64_t after (int64_t state, int count) noexcept
    {
        const auto& j = jumps[(size_t) count];
        return (int64_t) ((((uint64_t) state) * j.multiplier + j.increment) & mask);
    }

private:
    static constexpr auto multiplier = UniformJumps::multiplier, increment = UniformJumps::increment,
                          mask = UniformJumps::mask;
    static constexpr const auto& jumps = UniformJumps::table;

    RandomSource& generator;
    int64_t seed;

    UniformDraws (const UniformDraws&) = delete;
    UniformDraws& operator= (const UniformDraws&) = delete;
};
