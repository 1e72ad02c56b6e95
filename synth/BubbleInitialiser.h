#pragma once

#include "BubbleSlot.h"
#include "DrawMath.h"
#include "GaussianDraw.h"
#include "Subnormals.h"
#include "VoiceSnapshot.h"

// Fills a free slot with a new bubble drawn around the given settings.
// The draws come in a fixed order: two Gaussians, then field, pan and phase when each is used.
namespace BubbleInitialiser
{
inline constexpr float minimumRadius = 0.00015f;
inline constexpr float maximumRadius = 0.02f;
inline constexpr float minimumFrequency = 20.0f;
inline constexpr float maximumFrequency = 20000.0f;
inline constexpr float minnaertConstant = 3.0f; // frequency times radius of an air bubble in water, m/s
inline constexpr float shortestGlide = 0.0005f;
inline constexpr float pitchRiseThreshold = 0.01f;
inline constexpr float fieldThreshold = 0.01f;
inline constexpr float centredWidth = 0.01f;
inline constexpr float randomPhaseFrom = 0.999f;
inline constexpr float smallestStartPhase = 0x1p-80f;

template <typename UniformSource>
void initialise (BubbleSlot& slot, const BubbleSettings& settings, float sr, UniformSource& draws) noexcept
{
    using namespace SynthConstants;

    const auto g1 = nextGaussian (draws);

    // Log-normal around the median: at radiusBW 1 one standard deviation is half a decade.
    auto r = DrawMath::exp10Of ((g1 * settings.radiusBW) * 0.5f) * settings.radius;
    r = r < minimumRadius ? minimumRadius : std::min (r, maximumRadius);

    auto f0 = minnaertConstant / r;
    f0 = f0 < minimumFrequency ? minimumFrequency : std::min (f0, maximumFrequency);
    slot.frequency = f0;

    // Drawn on every bubble, used only when the pitch rises.
    const auto g2 = nextGaussian (draws);

    const auto tilt = settings.brightness - 0.5f;
    auto a = DrawMath::exp10Of (tilt + tilt) * (std::sqrt (r) * r);

    if (settings.field > fieldThreshold)
    {
        const auto u = draws.nextFloat();
        a = (1.0f - u * settings.field) * a;
    }

    slot.amplitude = a * settings.ampScale;

    const auto tau = (r + r) + 0.001f;
    slot.decay = Subnormals::flush (DrawMath::expOf (-1.0f / (sr * tau)));

    if (settings.pitchRise > pitchRiseThreshold)
    {
        const auto depthFactor = sqrtTwo * settings.depth + 1.0f;
        const auto target = ((g2 * settings.depthBW) * 0.3f + 1.0f) * depthFactor * f0;
        const auto glide = std::max ((1.5f - settings.pitchRise) * tau, shortestGlide);
        slot.frequencyStep = (target - f0) / (glide * sr);
    }
    else
    {
        slot.frequencyStep = 0.0f;
    }

    if (settings.width < centredWidth)
    {
        slot.pan = 0.5f;
    }
    else
    {
        const auto u = draws.nextFloat();
        const auto p = (u - 0.5f) * std::min (settings.width, 1.0f) + 0.5f;
        slot.pan = p < 0.0f ? 0.0f : std::min (p, 1.0f);
    }

    if (settings.phaseOffset >= randomPhaseFrom)
    {
        const auto u = draws.nextFloat();
        slot.phase = (u + u) * pi;
    }
    else
    {
        // A start phase this close to 0 is 0 to the ear, and its products with a quiet bubble's gains
        // would be subnormal, so the samples would follow the caller's floating-point mode.
        const auto phase = (settings.phaseOffset + settings.phaseOffset) * pi;
        slot.phase = phase < smallestStartPhase ? 0.0f : phase;
    }

    slot.age = 0;
    slot.active = true;
}
} // namespace BubbleInitialiser
