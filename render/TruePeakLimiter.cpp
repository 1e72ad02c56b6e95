#include "TruePeakLimiter.h"

#include "Oversampler.h"
#include "RenderError.h"
#include "TakeMath.h"

#include <array>
#include <cmath>
#include <deque>

std::vector<float> TruePeakLimiter::peakEnvelope (const juce::AudioBuffer<float>& take,
                                                  const std::atomic<bool>* cancelled)
{
    const auto length = take.getNumSamples();
    std::vector<float> envelope ((size_t) length, 0.0f);

    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        const auto* x = take.getReadPointer (ch);

        for (int n = 0; n < length; ++n)
        {
            if ((n & 0xffff) == 0)
                stopIfCancelled (cancelled);

            auto peak = std::abs ((double) x[n]);

            for (int phase = 1; phase < oversampling; ++phase)
                peak = std::max (peak, std::abs (Oversampler::interpolate (x, length, n, phase)));

            envelope[(size_t) n] = std::max (envelope[(size_t) n], (float) peak);
        }
    }

    return envelope;
}

TruePeakLimiter::Result TruePeakLimiter::apply (juce::AudioBuffer<float>& take, double sampleRate,
                                                double ceilingLinear, const std::atomic<bool>* cancelled)
{
    const auto length = take.getNumSamples();
    const auto envelope = peakEnvelope (take, cancelled);

    // The gain each sample allows, for its own peaks and those on the way to it.
    std::vector<double> allowed ((size_t) length, 1.0);
    auto anyOver = false;

    for (int n = 0; n < length; ++n)
    {
        const auto peak =
            std::max ((double) envelope[(size_t) n], n > 0 ? (double) envelope[(size_t) n - 1] : 0.0);

        if (peak > ceilingLinear)
        {
            allowed[(size_t) n] = ceilingLinear / peak;
            anyOver = true;
        }
    }

    if (! anyOver)
        return {};

    const auto audibleReduction = TakeMath::gainOf (-0.1);
    const auto lookAhead = std::max (1, (int) std::lround (lookAheadSeconds * sampleRate));
    const auto recovery = 1.0 - DrawMath::expOf (-1.0 / (releaseSeconds * sampleRate));

    // Held: the least gain allowed over the look-ahead, recovering no faster than the release.
    stopIfCancelled (cancelled);
    std::vector<double> held ((size_t) length);
    std::deque<int> window; // indices of a rising run of allowed gains over [n, n + lookAhead)
    auto previous = 1.0;

    for (int n = 0, next = 0; n < length; ++n)
    {
        for (; next < std::min (length, n + lookAhead); ++next)
        {
            while (! window.empty() && allowed[(size_t) window.back()] >= allowed[(size_t) next])
                window.pop_back();

            window.push_back (next);
        }

        while (window.front() < n)
            window.pop_front();

        previous = std::min (allowed[(size_t) window.front()], previous + (1.0 - previous) * recovery);

        // Within a millionth of unity (about 14 release time constants) the recovery is over.
        if (previous > 1.0 - 1.0e-6)
            previous = 1.0;

        held[(size_t) n] = previous;
    }

    // Ramped: the average of the held gain over the look-ahead behind each sample, never above what
    // the sample allows (every held value in that span already saw it).
    stopIfCancelled (cancelled);
    Result result;
    auto sum = 0.0;
    auto belowOne = 0;
    juce::int64 limited = 0;
    auto least = 1.0;

    for (int n = 0; n < length; ++n)
    {
        const auto entering = held[(size_t) n];
        sum += 1.0 - entering;
        belowOne += entering < 1.0 ? 1 : 0;

        if (n >= lookAhead)
        {
            const auto leaving = held[(size_t) (n - lookAhead)];
            sum -= 1.0 - leaving;
            belowOne -= leaving < 1.0 ? 1 : 0;
        }

        if (belowOne == 0)
        {
            sum = 0.0; // exactly unity again, and no rounding carried on
            continue;
        }

        const auto gain = 1.0 - sum / (double) lookAhead;
        least = std::min (least, gain);
        limited += gain < audibleReduction ? 1 : 0;

        for (int ch = 0; ch < take.getNumChannels(); ++ch)
            take.getWritePointer (ch)[n] = (float) ((double) take.getSample (ch, n) * gain);
    }

    result.largestReductionDb = -TakeMath::decibelsOf (least);
    result.limitedFraction = (double) limited / (double) length;
    return result;
}
