#include "TakeShaping.h"

#include <cmath>

namespace TakeShaping
{
juce::AudioBuffer<float> makeSeamlessLoop (const juce::AudioBuffer<float>& rendered, int loopSamples,
                                           int crossfadeSamples)
{
    jassert (rendered.getNumSamples() >= loopSamples + crossfadeSamples);
    juce::AudioBuffer<float> loop (rendered.getNumChannels(), loopSamples);

    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
    {
        const auto* x = rendered.getReadPointer (ch);
        auto* y = loop.getWritePointer (ch);
        std::copy (x, x + loopSamples, y);

        // The head fades in under the overlap, which goes on from the loop's last sample.
        for (int n = 0; n < crossfadeSamples; ++n)
        {
            const auto angle =
                juce::MathConstants<double>::halfPi * ((double) n + 0.5) / (double) crossfadeSamples;
            y[n] =
                (float) ((double) x[n] * std::sin (angle) + (double) x[loopSamples + n] * std::cos (angle));
        }
    }

    return loop;
}

void applyFades (juce::AudioBuffer<float>& take, int fadeInSamples, int fadeOutSamples)
{
    const auto length = take.getNumSamples();
    const auto curve = [] (int n, int total)
    {
        return (
            float) (0.5
                    - 0.5 * std::cos (juce::MathConstants<double>::pi * ((double) n + 0.5) / (double) total));
    };

    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        auto* y = take.getWritePointer (ch);

        for (int n = 0; n < std::min (fadeInSamples, length); ++n)
            y[n] *= curve (n, fadeInSamples);

        for (int n = 0; n < std::min (fadeOutSamples, length); ++n)
            y[length - 1 - n] *= curve (n, fadeOutSamples);
    }
}
} // namespace TakeShaping
