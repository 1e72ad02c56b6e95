#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : state (ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (sampleRate),
                           EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))
    , channels (numChannels)
{
    jassert (state != nullptr);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

void LoudnessMeter::add (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    interleaved.resize ((size_t) (n * channels));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            interleaved[(size_t) (i * channels + ch)] = block.getSample (ch, i);

    ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
}

double LoudnessMeter::integrated() const
{
    double lufs = -HUGE_VAL;
    return ebur128_loudness_global (state, &lufs) == EBUR128_SUCCESS ? lufs : -HUGE_VAL;
}

double LoudnessMeter::range() const
{
    double lu = 0.0;
    return ebur128_loudness_range (state, &lu) == EBUR128_SUCCESS ? lu : 0.0;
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

LoudnessMeter::Gain LoudnessMeter::gainFor (double integratedLufs, double truePeakLinear,
                                            std::optional<double> target,
                                            std::optional<double> ceilingDbtp) noexcept
{
    Gain result;

    if (target && std::isfinite (integratedLufs))
        result.gain = std::pow (10.0, (*target - integratedLufs) / 20.0);

    if (ceilingDbtp && truePeakLinear > 0.0)
    {
        const auto highest = std::pow (10.0, *ceilingDbtp / 20.0) / truePeakLinear;

        if (result.gain > highest)
            result = { highest, true };
    }

    return result;
}
