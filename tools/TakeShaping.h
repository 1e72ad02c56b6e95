#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
} // namespace TakeShaping
