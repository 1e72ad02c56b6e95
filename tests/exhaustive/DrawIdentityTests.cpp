// Every value the uniform draw can give, through the vector logarithm and cosine on every
// instruction set, against the scalar ones: the same bits; and against the exact functions
// rounded once: within one step of the float.
#include "synth/DrawMath.h"
#include "synth/GaussianDraw.h"
#include "synth/GaussianLanes.h"
#include "synth/SynthConstants.h"
#include "synth/UniformDraws.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A draw is a 32-bit integer converted to float and scaled by 2^-32 (1 itself becomes the float
// below it): the integers below 2^24, and above it those with at most 24 significant bits.
std::vector<float> everyDraw()
{
    std::vector<float> draws;
    draws.reserve ((1u << 26) + (1u << 24));

    for (std::uint64_t k = 0; k < (std::uint64_t { 1 } << 32);)
    {
        draws.push_back ((float) k / 4294967296.0f);
        const auto bits = 64 - __builtin_clzll (k | 1);
        k += bits <= 24 ? 1 : std::uint64_t { 1 } << (bits - 24);
    }

    return draws;
}

bool withinOneStep (float a, float b) { return a == b || std::nextafter (a, b) == b; }

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}
} // namespace

TEST (DrawIdentity, EveryDrawsLogarithmAndCosineAreTheScalarOnesOnEveryInstructionSet)
{
    const auto draws = everyDraw();
    ASSERT_EQ (draws.size(), (std::size_t { 1 } << 26) + (std::size_t { 1 } << 24));
    ASSERT_EQ (draws.size() % 64, 0u);

    // What nextGaussian takes the logarithm and cosine of.
    std::vector<float> firsts (draws.size()), angles (draws.size());

    for (std::size_t i = 0; i < draws.size(); ++i)
    {
        firsts[i] = std::max (draws[i], std::numeric_limits<float>::min());
        angles[i] = SynthConstants::twoPi * draws[i];
    }

    std::vector<float> logs (draws.size()), cosines (draws.size());
    std::size_t logsOff = 0, cosinesOff = 0;

    for (std::size_t i = 0; i < draws.size(); ++i)
    {
        logs[i] = DrawMath::logOf (firsts[i]);
        cosines[i] = DrawMath::cosOf (angles[i]);
        logsOff += logs[i] != (float) std::log ((double) firsts[i]);
        cosinesOff += cosines[i] != (float) std::cos ((double) angles[i]);
        ASSERT_TRUE (withinOneStep (logs[i], (float) std::log ((double) firsts[i]))) << firsts[i];
        ASSERT_TRUE (withinOneStep (cosines[i], (float) std::cos ((double) angles[i]))) << angles[i];
    }

    std::cout << draws.size() << " draws: " << logsOff << " logarithms and " << cosinesOff
              << " cosines one step from the exact value rounded" << std::endl;

    std::vector<float> vector (draws.size());

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (GaussianLanes::targetName());

        GaussianLanes::logarithms (firsts.data(), vector.data(), (int) draws.size());

        for (std::size_t i = 0; i < draws.size(); ++i)
            ASSERT_EQ (bitsOf (vector[i]), bitsOf (logs[i])) << "ln " << firsts[i];

        GaussianLanes::cosines (angles.data(), vector.data(), (int) draws.size());

        for (std::size_t i = 0; i < draws.size(); ++i)
            ASSERT_EQ (bitsOf (vector[i]), bitsOf (cosines[i])) << "cos " << angles[i];
    }

    hwy::SetSupportedTargetsForTest (0);
}

TEST (DrawIdentity, RunsOfGaussiansAreNextGaussiansFromTheSameDraws)
{
    // A run's Gaussians, worked out from draws jumped ahead, are the ones nextGaussian makes of the
    // draws the generator goes on to give, for runs of every length the voice asks for (and tails of
    // lanes), from states of every size, and from states whose draw rounds up to 1 and is held below it.
    const auto mask = UniformJumps::mask;
    const auto inverse = [] (uint64_t odd)
    {
        auto x = odd;

        for (int i = 0; i < 6; ++i)
            x *= 2 - odd * x;

        return x;
    };

    // The state from which `count` steps give `target`.
    const auto stateBefore = [&] (uint64_t target, int count)
    {
        const auto& j = UniformJumps::table[(size_t) count];
        return (int64_t) (((target - j.increment) * inverse (j.multiplier)) & mask);
    };

    std::vector<std::pair<int, int64_t>> cases;

    for (int pairs = 1; pairs <= UniformDraws::mostAhead / 2; ++pairs)
    {
        cases.push_back ({ pairs, (int64_t) (((uint64_t) pairs * uint64_t { 0x9e3779b97f4a7c15u }) >> 16) });
        cases.push_back ({ pairs, (int64_t) (mask - (uint64_t) pairs) });
        cases.push_back ({ pairs, stateBefore (mask, 2 * pairs - 1) });
        cases.push_back ({ pairs, stateBefore (mask - 0x7fff, 2 * pairs) });
    }

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (GaussianLanes::targetName());

        for (const auto& [pairs, seed] : cases)
        {
            float run[UniformDraws::mostAhead / 2];
            GaussianLanes::gaussiansAhead (seed, run, pairs);

            RandomSource generator (seed);
            UniformDraws draws (generator);

            for (int k = 0; k < pairs; ++k)
                ASSERT_EQ (bitsOf (run[k]), bitsOf (nextGaussian (draws)))
                    << "pair " << k << " of " << pairs << " from " << seed;

            EXPECT_EQ (draws.getSeed(), UniformDraws::after (seed, 2 * pairs));
        }
    }

    hwy::SetSupportedTargetsForTest (0);
}
