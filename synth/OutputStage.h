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

    float dcInLeft = 0.0f;
    float dcInRight = 0.0f;
    float dcOutLeft = 0.0f;
    float dcOutRight = 0.0f;
};
