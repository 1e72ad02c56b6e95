#pragma once

#include "StereoSample.h"
#include "Subnormals.h"

#include <cmath>

// A voice's output gain and per-channel DC blocker. The blocker's output decays towards zero through
// the subnormal range after the last bubble, so what could become subnormal is flushed where it is made.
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

    // Velocity, volume and envelope are at most 1, so a product that falls below the normal range stays
    // there: one flush at the end gives what flushing each product gives.
    static float scaled (float sum, float velocity, float masterVol, float v) noexcept
    {
        return Subnormals::flush (((velocity * sum) * masterVol) * v);
    }

    // The blocker's step as flush-to-zero would take it. Its input and state are never subnormal (they
    // are flushed), so while its output is far above the subnormal range a subnormal difference or
    // product in the step is below half a step of the output and cannot change it: flushing them gives
    // the same output. Only an output near the range, in a tail's last decay, needs the flushes; an
    // output of exactly 0 (silence, once the tail has gone) is what they would give as well.
    static float blocked (float x, float previousIn, float previousOut) noexcept
    {
        const auto y = (x - previousIn) + previousOut * blockerPole;

        if (y == 0.0f || std::fabs (y) >= nearSubnormal)
            return y;

        using Subnormals::flush;
        return flush (flush (x - previousIn) + flush (previousOut * blockerPole));
    }

    // 2^-100: an output above it has steps of at least 2^-123, far above any subnormal.
    static constexpr float nearSubnormal = 0x1p-100f;

    float dcInLeft = 0.0f;
    float dcInRight = 0.0f;
    float dcOutLeft = 0.0f;
    float dcOutRight = 0.0f;
};
