#include "synth/UniformDraws.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (UniformDraws, FollowTheVoicesGeneratorAndHandItsSeedBack)
{
    // The framework's generator is the reference: the voice's own gives its draws.
    juce::Random reference (977);
    RandomSource borrowed (977);
    {
        UniformDraws draws (borrowed);

        for (int i = 0; i < 100000; ++i)
            ASSERT_EQ (draws.nextFloat(), reference.nextFloat()) << i;
    }

    EXPECT_EQ (borrowed.getSeed(), reference.getSeed());
    EXPECT_EQ (borrowed.nextFloat(), reference.nextFloat());
}
