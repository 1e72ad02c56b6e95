#include "TakeShaping.h"

#include "RenderError.h"
#include "TakeMath.h"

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
            const auto [sine, cosine] =
                TakeMath::sinCosPi (0.5 * ((double) n + 0.5) / (double) crossfadeSamples);
            y[n] = (float) ((double) x[n] * sine + (double) x[loopSamples + n] * cosine);
        }
    }

    return loop;
}

void applyFades (juce::AudioBuffer<float>& take, int fadeInSamples, int fadeOutSamples)
{
    const auto length = take.getNumSamples();
    const auto curve = [] (int n, int total)
    { return (float) (0.5 - 0.5 * TakeMath::cosPi (((double) n + 0.5) / (double) total)); };

    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        auto* y = take.getWritePointer (ch);

        for (int n = 0; n < std::min (fadeInSamples, length); ++n)
            y[n] *= curve (n, fadeInSamples);

        for (int n = 0; n < std::min (fadeOutSamples, length); ++n)
            y[length - 1 - n] *= curve (n, fadeOutSamples);
    }
}

Levelling level (juce::AudioBuffer<float>& take, double sampleRate, std::optional<double> target,
                 std::optional<double> ceilingDbtp, LoudnessMeter::Measure measure, bool limit,
                 const std::atomic<bool>* cancelled)
{
    const auto measureOf = [sampleRate, cancelled] (const juce::AudioBuffer<float>& buffer)
    {
        LoudnessMeter meter (buffer.getNumChannels(), sampleRate);
        constexpr int stretch = 1 << 16;

        for (int start = 0; start < buffer.getNumSamples(); start += stretch)
        {
            stopIfCancelled (cancelled);
            std::vector<const float*> from;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                from.push_back (buffer.getReadPointer (ch, start));

            meter.add (from.data(), std::min (stretch, buffer.getNumSamples() - start));
        }

        return meter.figures();
    };
    const auto before = measureOf (take);
    const auto plain =
        LoudnessMeter::gainFor (LoudnessMeter::pick (before, measure), before.truePeak, target, ceilingDbtp);

    if (! limit || ! target || ! ceilingDbtp || ! plain.ceilingReached)
    {
        take.applyGain ((float) plain.gain);
        return { plain.ceilingReached, std::nullopt };
    }

    const auto decibels = TakeMath::gainOf;
    const auto ceiling = decibels (*ceilingDbtp);
    // A little headroom for what dither adds after.
    const auto highest = ceiling * decibels (-0.01);
    auto limitAt = ceiling * decibels (-0.02);
    auto gain =
        LoudnessMeter::gainFor (LoudnessMeter::pick (before, measure), 0.0, target, std::nullopt).gain;

    Levelling result;
    juce::AudioBuffer<float> out;
    LoudnessFigures after;

    for (int round = 0; round < 16; ++round)
    {
        out.makeCopyOf (take);
        out.applyGain ((float) gain);
        result.limited = TruePeakLimiter::apply (out, sampleRate, limitAt, cancelled);
        after = measureOf (out);

        if (after.truePeak > highest)
        {
            limitAt *= highest / after.truePeak;
            continue;
        }

        const auto miss = *target - LoudnessMeter::pick (after, measure);

        if (std::abs (miss) <= 0.05)
            break;

        gain *= decibels (miss);
    }

    // Should the rounds run out, the ceiling still holds.
    if (after.truePeak > highest)
        out.applyGain ((float) (highest / after.truePeak));

    result.ceilingReached = std::abs (*target - LoudnessMeter::pick (measureOf (out), measure)) > 0.2;
    take = std::move (out);
    return result;
}
} // namespace TakeShaping
