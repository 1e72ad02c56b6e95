#pragma once

#include "synth/BubbleLanes.h"
#include "synth/BubbleSlot.h"
#include "synth/StereoSample.h"
#include "synth/SynthConstants.h"

#include <algorithm>
#include <cmath>

// Sounds one bubble for one sample and advances it: the straightforward form, std::sin every sample.
namespace DirectBubbleRender
{
using namespace BubbleLanes;

// The glide stops at half the sample rate; maxAge is the sample rate times the longest life.
inline StereoSample renderSample (BubbleSlot& slot, float sr, double maxAge) noexcept
{
    using namespace SynthConstants;

    if (slot.frequencyStep > 0.0f)
        slot.frequency = std::min (sr * 0.5f, slot.frequency + slot.frequencyStep);

    auto s = std::sin (slot.phase) * slot.amplitude;

    if (slot.age < fadeInSamples)
        s = ((float) slot.age / (float) fadeInSamples) * s;

    slot.amplitude = slot.amplitude * slot.decay;

    slot.phase = slot.phase + (slot.frequency * twoPi) / sr;

    while (slot.phase >= twoPi)
        slot.phase -= twoPi;

    ++slot.age;

    const StereoSample out { std::cos (slot.pan * halfPi) * s, std::sin (slot.pan * halfPi) * s };

    if (slot.amplitude < endThreshold || (double) slot.age > maxAge)
        slot.active = false;

    return out;
}
} // namespace DirectBubbleRender
