// The voice's gains and DC blocker, a sample at a time against the formula and over runs against the
// one-sample form.
#include "synth/OutputStage.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

TEST (OutputStage, GainsThenDcBlockerOnBothChannels)
{
    // A fresh stage remembers an input and an output of 0, so its first sample passes the blocker
    // unchanged.
    OutputStage stage;
    const auto first = stage.process ({ 1.0f, -0.5f }, 0.5f, 0.8f, 0.25f);
    EXPECT_FLOAT_EQ (first.left, 0.1f);    // ((0.5 * 1) * 0.8) * 0.25
    EXPECT_FLOAT_EQ (first.right, -0.05f); // ((0.5 * -0.5) * 0.8) * 0.25

    // A constant input is blocked: y[n] = x[n] - x[n - 1] + 0.995 y[n - 1] leaves 0.995^n of the step,
    // on each channel with its own input.
    auto expectedLeft = first.left, expectedRight = first.right;

    for (int i = 1; i <= 2000; ++i)
    {
        const auto y = stage.process ({ 1.0f, -0.5f }, 0.5f, 0.8f, 0.25f);
        // The input difference is 0 but stays written out, so that the exact comparison follows
        // the formula term by term.
        expectedLeft = (0.1f - 0.1f) + expectedLeft * 0.995f;
        expectedRight = (-0.05f - -0.05f) + expectedRight * 0.995f;
        ASSERT_EQ (y.left, expectedLeft) << i;
        ASSERT_EQ (y.right, expectedRight) << i;
    }

    // 0.995^2000 is about 0.000044, which leaves some 0.0000044 of the 0.1 step.
    EXPECT_LT (std::abs (expectedLeft), 1e-5f);
    EXPECT_LT (std::abs (expectedRight), 1e-5f);

    // After one sample of silent input, each output falls by 0.995 per sample.
    stage = {};
    stage.process ({ 1.0f, 0.25f }, 1.0f, 1.0f, 1.0f);
    // The fall from 1 to 0 passes the blocker as -1, plus 0.995 of the previous output, which
    // comes to -0.005.
    auto previous = stage.process ({}, 1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ (previous.left, -1.0f + 0.995f);
    EXPECT_FLOAT_EQ (previous.right, -0.25f + 0.25f * 0.995f);

    for (int i = 0; i < 10; ++i)
    {
        const auto next = stage.process ({}, 1.0f, 1.0f, 0.0f);
        // With this input and the one before it both 0, only the feedback term is left, so the
        // match is exact.
        EXPECT_EQ (next.left, previous.left * 0.995f);
        EXPECT_EQ (next.right, previous.right * 0.995f);
        previous = next;
    }

    // The volume envelope value scales each channel alike.
    OutputStage a, b;
    const auto full = a.process ({ 0.3f, 0.7f }, 1.0f, 1.0f, 1.0f);
    const auto half = b.process ({ 0.3f, 0.7f }, 1.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (half.left, full.left * 0.5f);
    EXPECT_FLOAT_EQ (half.right, full.right * 0.5f);
}

TEST (OutputStage, ARunIsEverySampleProcessedInTurn)
{
    juce::Random random (5);
    OutputStage one, many;
    // The outputs start at values other than 0, so a run that overwrote them instead of adding
    // would fail.
    std::vector<float> left (256), right (256), volume (256), outLeft (256, 0.25f), outRight (256, -0.5f);

    for (int block = 0; block < 20; ++block)
    {
        // Lengths from 1 to 256 vary where one run hands its blocker state to the next.
        const auto n = 1 + random.nextInt (256);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] =
                random.nextFloat() - 0.5f + (block % 3 == 0 ? 0.3f : 0.0f); // with an offset to block
            right[(size_t) i] = random.nextFloat() - 0.5f;
            volume[(size_t) i] = random.nextFloat();
        }

        // The expected samples start from what the buffers hold now, before the run adds to them.
        std::vector<float> expectedLeft (outLeft.begin(), outLeft.begin() + n),
            expectedRight (outRight.begin(), outRight.begin() + n);

        for (int i = 0; i < n; ++i)
        {
            const auto y =
                one.process ({ left[(size_t) i], right[(size_t) i] }, 0.8f, 0.6f, volume[(size_t) i]);
            expectedLeft[(size_t) i] += y.left;
            expectedRight[(size_t) i] += y.right;
        }

        // Every fourth block goes without a right output. The left one is still checked, and the
        // right channel's state shows in the blocks that follow.
        many.processRun (left.data(), right.data(), volume.data(), 0.8f, 0.6f, outLeft.data(),
                         block % 4 == 1 ? nullptr : outRight.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (outLeft[(size_t) i], expectedLeft[(size_t) i]) << block << " " << i;

            if (block % 4 != 1)
            {
                ASSERT_EQ (outRight[(size_t) i], expectedRight[(size_t) i]) << block << " " << i;
            }
        }

        // Back to the starting values, so that sums do not build up from block to block.
        std::fill (outLeft.begin(), outLeft.end(), 0.25f);
        std::fill (outRight.begin(), outRight.end(), -0.5f);
    }

    EXPECT_EQ (many.dcOutLeft, one.dcOutLeft);
    EXPECT_EQ (many.dcOutRight, one.dcOutRight) << "a missing channel's blocker still runs";
}
