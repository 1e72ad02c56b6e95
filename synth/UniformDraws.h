#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The framework's generator, s -> (s * 0x5deece66d + 11) mod 2^48, taken k steps at a time: jump k is
// k steps as one multiply and add.
namespace UniformJumps
{
inline constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
inline constexpr int mostAhead = 128;

struct Jump
{
    juce::uint64 multiplier, increment;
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

// The voice's juce::Random stepped inline: the framework's own 48-bit generator and float
// conversion, without a call per draw. It takes the generator's seed and hands it back when done,
// and can work out draws ahead, or skip them, by jumping the generator.
class UniformDraws
{
public:
    // The most draws worked out ahead at once.
    static constexpr int mostAhead = UniformJumps::mostAhead;

    explicit UniformDraws (juce::Random& generatorToUse) noexcept
        : generator (generatorToUse)
        , seed (generatorToUse.getSeed())
    {
    }

    ~UniformDraws() { generator.setSeed (seed); }

    float nextFloat() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * multiplier + increment) & mask);
        return toFloat (seed);
    }

    juce::int64 getSeed() const noexcept { return seed; }
    void setSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    // The generator's state after `count` more draws from `state` (count up to mostAhead).
    static juce::int64 after (juce::int64 state, int count) noexcept
    {
        const auto& j = jumps[(size_t) count];
        return (juce::int64) ((((juce::uint64) state) * j.multiplier + j.increment) & mask);
    }

    // The next 2 * pairs draws, alternately into first and second, without taking them: each from
    // its own jump, so none waits for the one before.
    void drawPairsAhead (float* first, float* second, int pairs) const noexcept
    {
        const auto state = (juce::uint64) seed;

        for (int k = 0; k < pairs; ++k)
        {
            const auto& a = jumps[(size_t) (2 * k + 1)];
            const auto& b = jumps[(size_t) (2 * k + 2)];
            first[k] = toFloat ((juce::int64) ((state * a.multiplier + a.increment) & mask));
            second[k] = toFloat ((juce::int64) ((state * b.multiplier + b.increment) & mask));
        }
    }

private:
    static constexpr auto multiplier = UniformJumps::multiplier, increment = UniformJumps::increment,
                          mask = UniformJumps::mask;
    static constexpr const auto& jumps = UniformJumps::table;

    static float toFloat (juce::int64 state) noexcept
    {
        const auto result = static_cast<float> (static_cast<juce::uint32> ((int) (state >> 16)))
                            / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    juce::Random& generator;
    juce::int64 seed;

    JUCE_DECLARE_NON_COPYABLE (UniformDraws)
};
