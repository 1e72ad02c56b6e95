#pragma once

#include "StereoSample.h"
#include "Subnormals.h"

// A voice's output gain and per-channel DC blocker. The blocker's output decays towards zero through
// the subnormal range after the last bubble, so every product and sum is flushed where it is made.
class OutputStage
{
public:
    static constexpr float blockerPole = 0.995f;

    // v is this sample's volume envelope value.
    StereoSample process (StereoSample sums, float velocity, float masterVol, float v) noexcept
    {
        const auto xL = scaled (sums.left, velocity, masterVol, v);
        const auto xR = scaled (sums.right, velocity, masterVol, v);

        const auto yL = blocked (xL, dcInLeft, dcOutLeft);
        dcInLeft = xL;
        dcOutLeft = yL;

        const auto yR = blocked (xR, dcInRight, dcOutRight);
        dcInRight = xR;
        dcOutRight = yR;

        return { yL, yR };
    }

    // process() over a run of samples, added into left and right (either may be null): the same
    // operations in the same order, so the same values. The sums are overwritten on the way. The two
    // channels' blockers share the loop, so each one's wait for its previous output overlaps the other's.
    void processRun (float* sumsLeft, float* sumsRight, const float* volume, float velocity, float masterVol,
                     float* left, float* right, int numSamples) noexcept
    {
        auto inL = dcInLeft, outL = dcOutLeft, inR = dcInRight, outR = dcOutRight;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto xL = scaled (sumsLeft[i], velocity, masterVol, volume[i]);
            const auto xR = scaled (sumsRight[i], velocity, masterVol, volume[i]);
            const auto yL = blocked (xL, inL, outL);
            const auto yR = blocked (xR, inR, outR);
            inL = xL;
            outL = yL;
            inR = xR;
            outR = yR;
            sumsLeft[i] = yL;
            sumsRight[i] = yR;
        }

        dcInLeft = inL;
        dcOutLeft = outL;
        dcInRight = inR;
        dcOutRight = outR;

        if (left != nullptr)
            for (int i = 0; i < numSamples; ++i)
                left[i] = Subnormals::flush (left[i] + sumsLeft[i]);

        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] = Subnormals::flush (right[i] + sumsRight[i]);
    }

    static float scaled (float sum, float velocity, float masterVol, float v) noexcept
    {
        using Subnormals::flush;
        return flush (flush (flush (velocity * sum) * masterVol) * v);
    }

    static float blocked (float x, float previousIn, float previousOut) noexcept
    {
        using Subnormals::flush;
        return flush (flush (x - previousIn) + flush (previousOut * blockerPole));
    }

    float dcInLeft = 0.0f;
    float dcInRight = 0.0f;
    float dcOutLeft = 0.0f;
    float dcOutRight = 0.0f;
};
