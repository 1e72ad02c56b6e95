#pragma once

#include <juce_core/juce_core.h>

// The voice's juce::Random stepped inline: the framework's own 48-bit generator and float
// conversion, without a call per draw. It takes the generator's seed and hands it back when done.
class UniformDraws
{
public:
    explicit UniformDraws (juce::Random& generatorToUse) noexcept
        : generator (generatorToUse)
        , seed (generatorToUse.getSeed())
    {
    }

    ~UniformDraws() { generator.setSeed (seed); }

    float nextFloat() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        const auto result = static_cast<float> (static_cast<juce::uint32> ((int) (seed >> 16)))
                            / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    juce::Random& generator;
    juce::int64 seed;

    JUCE_DECLARE_NON_COPYABLE (UniformDraws)
};
