#pragma once

#include "StereoSample.h"

// A voice's output gain and per-channel DC blocker.
class OutputStage
{
public:
    static constexpr float blockerPole = 0.995f;

    // v is this sample's volume envelope value.
    StereoSample process (StereoSample sums, float velocity, float masterVol, float v) noexcept
    {
        const auto xL = ((velocity * sums.left) * masterVol) * v;
        const auto xR = ((velocity * sums.right) * masterVol) * v;

        const auto yL = (xL - dcInLeft) + dcOutLeft * blockerPole;
        dcInLeft = xL;
        dcOutLeft = yL;

        const auto yR = (xR - dcInRight) + dcOutRight * blockerPole;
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
            const auto xL = ((velocity * sumsLeft[i]) * masterVol) * volume[i];
            const auto xR = ((velocity * sumsRight[i]) * masterVol) * volume[i];
            const auto yL = (xL - inL) + outL * blockerPole;
            const auto yR = (xR - inR) + outR * blockerPole;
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
                left[i] += sumsLeft[i];

        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] += sumsRight[i];
    }

    float dcInLeft = 0.0f;
    float dcInRight = 0.0f;
    float dcOutLeft = 0.0f;
    float dcOutRight = 0.0f;
};
