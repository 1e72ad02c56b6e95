/*
 * Renders up to 128 decaying sine bubbles one sample at a time, pans them into a stereo sum and
 * adds that sum, after the output stage, to the caller's buffers. The slots advance in place, so
 * successive render() calls continue the same sound until a slot switches itself off. Nothing here
 * starts a bubble; the caller fills the slots.
 */
#pragma once

#include "synth/BubbleSlot.h"
#include "synth/OutputStage.h"
#include "synth/SynthConstants.h"

#include <array>
#include <cmath>

// The bubble render and output stage written the most direct way: a 128-slot array scanned every
// sample, std::sin for every sounding slot, pan gains recomputed each time. The yardstick.
struct DirectFormVoice
{
    std::array<BubbleSlot, 128> slots {};
    OutputStage output;
    float velocity = 1.0f;

    void render (float* left, float* right, int numSamples, float sr, float masterVol) noexcept
    {
        using namespace SynthConstants;
        const auto maxAge = (double) sr * 10.0;

        for (int i = 0; i < numSamples; ++i)
        {
            auto l = 0.0f, r = 0.0f;

            for (auto& b : slots)
            {
                if (! b.active)
                    continue;

                if (b.frequencyStep > 0.0f)
                    b.frequency = std::min (sr * 0.5f, b.frequency + b.frequencyStep);

                auto s = std::sin (b.phase) * b.amplitude;

                // Fades the bubble in over its first 24 samples, which avoids a click: age 0 is
                // silent and age 12 has half its level.
                if (b.age < 24)
                    s *= (float) b.age / 24.0f;

                b.amplitude *= b.decay;
                b.phase += (b.frequency * twoPi) / sr;

                while (b.phase >= twoPi)
                    b.phase -= twoPi;

                ++b.age;
                l += std::cos (b.pan * halfPi) * s;
                r += std::sin (b.pan * halfPi) * s;

                // Tested after the sample has been added, so a bubble's last sample is still
                // heard.
                if (b.amplitude < 0.0001f || (double) b.age > maxAge)
                    b.active = false;
            }

            const auto y = output.process ({ l, r }, velocity, masterVol, 1.0f);
            left[i] += y.left;
            right[i] += y.right;
        }
    }
};
