#pragma once

#include "GaussianDraw.h"
#include "VoiceSnapshot.h"

// Decides, sample by sample, when a voice starts a bubble: a jittered accumulator for primary
// events and a countdown for the one pending secondary event.
class EventScheduler
{
public:
    static constexpr float shortestInterval = 0.004f;

    // The mean advance per sample for this sample's modulation envelope value m.
    static float meanIncrement (float m, const SchedulerSettings& settings, float sr) noexcept
    {
        const auto interval =
            std::max ((1.0f - (m * settings.modAmount) * 0.9f) * settings.rate, shortestInterval);
        return (1.0f / interval) / sr;
    }

    // increment is meanIncrement for this sample; spawn() asks the pool for a bubble.
    template <typename UniformSource, typename Spawn>
    void primaryStep (float increment, const SchedulerSettings& settings, double sampleRate,
                      UniformSource& draws, Spawn&& spawn) noexcept
    {
        const auto g = nextGaussian (draws);
        primaryStepWith (g, increment, settings, sampleRate, draws, spawn);
    }

    // The same step with this sample's Gaussian already drawn: the voice works a run of them out ahead.
    template <typename UniformSource, typename Spawn>
    void primaryStepWith (float g, float increment, const SchedulerSettings& settings, double sampleRate,
                          UniformSource& draws, Spawn&& spawn) noexcept
    {
        // The jitter scales only this sample's advance, which can even be negative.
        spawnPhase = spawnPhase + ((g * settings.rateBW) * 0.5f + 1.0f) * increment;

        if (spawnPhase < 1.0f)
            return;

        spawnPhase = spawnPhase - 1.0f;
        spawn();

        // A dropped primary event still arms a secondary one.
        if (settings.secondaryEvent && settings.secondaryProb > draws.nextFloat())
        {
            const auto u = draws.nextFloat();
            secondaryCountdown = (int) ((double) (u * settings.secondaryDelay) * sampleRate);
        }
    }

    // The samples before the next event, from this run's Gaussians: each advances the accumulator
    // and the countdown exactly as the two steps would, and the run stops at the first sample where
    // either would fire, which is left to them. Returns how many samples passed.
    template <typename IncrementAt>
    int quietRun (const float* gaussians, int numSamples, float rateBW, IncrementAt&& incrementAt) noexcept
    {
        auto phase = spawnPhase;
        auto countdown = secondaryCountdown;
        auto k = 0;

        for (; k < numSamples; ++k)
        {
            const auto next = phase + ((gaussians[k] * rateBW) * 0.5f + 1.0f) * incrementAt (k);

            if (! (next < 1.0f) || countdown == 1)
                break;

            phase = next;
            countdown = countdown > 0 ? countdown - 1 : 0;
        }

        spawnPhase = phase;
        secondaryCountdown = countdown;
        return k;
    }

    // A countdown armed with N fires N - 1 samples after its primary event.
    template <typename Spawn>
    void secondaryStep (Spawn&& spawn) noexcept
    {
        if (secondaryCountdown > 0 && --secondaryCountdown == 0)
            spawn();
    }

    float spawnPhase = 0.0f;
    int secondaryCountdown = 0; // samples until the pending secondary event; 0 when none is pending
};
