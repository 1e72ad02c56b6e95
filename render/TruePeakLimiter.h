#pragma once

#include "Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// Holds a whole take's true peak under a ceiling with one gain for every channel, so the stereo
// image does not lean when one side is caught. Offline: the gain looks ahead as far as it likes.
//
// The gain a sample needs comes from a 4x oversampled peak estimate around it. The look-ahead is
// 2 ms and the gain ramps down over it (a moving average of the held gain): a bubble is a sine burst
// that reaches its height within a few cycles, and a longer ramp would audibly duck the texture ahead
// of each loud drop. The gain recovers with a 50 ms time constant: slow enough not to follow the
// cycles of a bubble's tone (no added distortion), quick enough to be back between the drops of a
// dense texture, which come tens of milliseconds apart.
class TruePeakLimiter
{
public:
    static constexpr int oversampling = Oversampler::factor;
    static constexpr double lookAheadSeconds = 0.002, releaseSeconds = 0.05;

    struct Result
    {
        double largestReductionDb = 0.0; // positive: how far the gain went below 1
        double limitedFraction = 0.0;    // of the take's samples, those turned down by 0.1 dB or more
    };

    // Limits `take` in place; a take that never reaches the ceiling is left as it is, bit for bit.
    // Throws RenderError (interrupted) soon after `cancelled` is set.
    static Result apply (juce::AudioBuffer<float>& take, double sampleRate, double ceilingLinear,
                         const std::atomic<bool>* cancelled = nullptr);

    // For each sample, the largest magnitude over the channels at it and on the way to the next,
    // read at the oversampled points.
    static std::vector<float> peakEnvelope (const juce::AudioBuffer<float>& take,
                                            const std::atomic<bool>* cancelled = nullptr);
};
