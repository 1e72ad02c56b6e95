#pragma once

#include "LoudnessMeter.h"
#include "TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What turns a rendered stretch of texture into a finished asset: a seamless loop, fades, a gain.
namespace TakeShaping
{
// From `rendered` (at least loopSamples + crossfadeSamples long), a take of loopSamples whose last
// sample flows into its first: the stretch after the loop's end is crossfaded into its head with
// equal-power curves, the right blend for a texture whose two ends are unrelated.
juce::AudioBuffer<float> makeSeamlessLoop (const juce::AudioBuffer<float>& rendered, int loopSamples,
                                           int crossfadeSamples);

// Raised-cosine fades over the first and the last samples of the take.
void applyFades (juce::AudioBuffer<float>& take, int fadeInSamples, int fadeOutSamples);

// What levelling did to a take.
struct Levelling
{
    bool ceilingReached = false;                    // the take ends quieter than asked: the ceiling held it
    std::optional<TruePeakLimiter::Result> limited; // when the limiter had anything to do
};

// Brings `take` to `target` LUFS of `measure` under `ceiling` dBTP. A plain gain, held down by the
// ceiling where it must be; with `limit`, a take the ceiling would hold is raised to the target and
// its peaks limited instead, the gain found again until the loudness is within 0.05 LU of the
// target and the true peak (as libebur128 measures it) under the ceiling. A take that never
// reaches the ceiling gets the plain gain alone, limiter or not.
// Throws RenderError (interrupted) soon after `cancelled` is set.
Levelling level (juce::AudioBuffer<float>& take, double sampleRate, std::optional<double> target,
                 std::optional<double> ceilingDbtp, LoudnessMeter::Measure measure, bool limit,
                 const std::atomic<bool>* cancelled = nullptr);
} // namespace TakeShaping
