#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : state (ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (sampleRate),
                           EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK))
    , channels (numChannels)
    , hop (windowSamples (Measure::momentary, sampleRate) / 4)
    , untilHop (hop)
{
    jassert (state != nullptr);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

void LoudnessMeter::add (const juce::AudioBuffer<float>& block)
{
    add (block.getArrayOfReadPointers(), block.getNumSamples());
}

void LoudnessMeter::add (const float* const* channelData, int numSamples)
{
    // In pieces that end on the 100 ms marks, so the windows are read at the same samples whatever
    // the blocks the take comes in.
    for (int done = 0; done < numSamples;)
    {
        const auto n = (int) std::min ((juce::int64) (numSamples - done), untilHop);
        interleaved.resize ((size_t) (n * channels));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) (i * channels + ch)] = channelData[ch][done + i];

        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
        done += n;
        untilHop -= n;
        samplesAdded += n;
        pending = true;

        if (untilHop == 0)
        {
            readWindows();
            untilHop = hop;

            // The loudness range's readings are the 10 Hz ones alone, not the take's last.
            if (samplesAdded >= 30 * hop)
            {
                double lufs = -HUGE_VAL;

                if (ebur128_loudness_shortterm (state, &lufs) == EBUR128_SUCCESS)
                    shortTermReadings.push_back (lufs);
            }
        }
    }
}

void LoudnessMeter::readWindows()
{
    // Windows of 4 and 30 hops, as the meter's own: read before they are full, they would count
    // silence that was never there.
    double lufs = -HUGE_VAL;

    if (samplesAdded >= 4 * hop && ebur128_loudness_momentary (state, &lufs) == EBUR128_SUCCESS
        && std::isfinite (lufs))
        loudestMomentary = std::max (loudestMomentary, lufs);

    if (samplesAdded >= 30 * hop && ebur128_loudness_shortterm (state, &lufs) == EBUR128_SUCCESS
        && std::isfinite (lufs))
        loudestShortTerm = std::max (loudestShortTerm, lufs);

    pending = false;
}

double LoudnessMeter::integrated() const
{
    double lufs = -HUGE_VAL;
    return ebur128_loudness_global (state, &lufs) == EBUR128_SUCCESS ? lufs : -HUGE_VAL;
}

double LoudnessMeter::range() const
{
    // EBU Tech 3342: readings under -70 LUFS gated out, then those 20 LU under the power mean of the
    // rest; the range from the 10th to the 95th percentile of what is left (nearest rank).
    const auto energy = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    std::vector<double> kept;
    auto sum = 0.0;

    for (const auto lufs : shortTermReadings)
    {
        if (lufs >= -70.0)
        {
            kept.push_back (lufs);
            sum += energy (lufs);
        }
    }

    if (kept.empty())
        return 0.0;

    const auto relativeGate = -0.691 + 10.0 * std::log10 (sum / (double) kept.size()) - 20.0;
    kept.erase (std::remove_if (kept.begin(), kept.end(), [&] (double lufs) { return lufs < relativeGate; }),
                kept.end());
    std::sort (kept.begin(), kept.end());
    const auto at = [&] (double fraction)
    { return kept[(size_t) std::lround ((double) (kept.size() - 1) * fraction)]; };
    return kept.empty() ? 0.0 : at (0.95) - at (0.10);
}

double LoudnessMeter::truePeak() const
{
    auto peak = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        double p = 0.0;

        if (ebur128_true_peak (state, (unsigned) ch, &p) == EBUR128_SUCCESS)
            peak = std::max (peak, p);
    }

    return peak;
}

LoudnessFigures LoudnessMeter::figures()
{
    if (pending)
        readWindows();

    return { integrated(), range(), truePeak(), loudestMomentary, loudestShortTerm };
}

juce::int64 LoudnessMeter::windowSamples (Measure measure, double sampleRate) noexcept
{
    const auto hop = std::max ((juce::int64) 1, (juce::int64) std::lround (sampleRate / 10.0));
    return (measure == Measure::shortTerm ? 30 : 4) * hop;
}

double LoudnessMeter::pick (const LoudnessFigures& figures, Measure measure) noexcept
{
    switch (measure)
    {
        case Measure::integrated:
            return figures.integrated;
        case Measure::shortTerm:
            return figures.maxShortTerm;
        case Measure::momentary:
            return figures.maxMomentary;
    }

    return figures.integrated;
}

LoudnessMeter::Gain LoudnessMeter::gainFor (double measuredLufs, double truePeakLinear,
                                            std::optional<double> target,
                                            std::optional<double> ceilingDbtp) noexcept
{
    Gain result;

    if (target && std::isfinite (measuredLufs))
        result.gain = std::pow (10.0, (*target - measuredLufs) / 20.0);

    if (ceilingDbtp && truePeakLinear > 0.0)
    {
        const auto highest = std::pow (10.0, *ceilingDbtp / 20.0) / truePeakLinear;

        if (result.gain > highest)
            result = { highest, true };
    }

    return result;
}
