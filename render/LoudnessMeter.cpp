#include "LoudnessMeter.h"

#include "Oversampler.h"
#include "TakeMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int momentaryHops = 4, shortTermHops = 30;

// 10^(l / 10): a level on the loudness scale as a power.
double powerOf (double decibels) noexcept { return DrawMath::expOf (decibels * (TakeMath::ln10 / 10.0)); }
} // namespace

std::array<LoudnessMeter::Biquad, 2> LoudnessMeter::kWeighting (double sampleRate) noexcept
{
    // The analogue designs' corner, gain and Q, which give the standard's 48 kHz coefficients.
    const auto tangentOf = [sampleRate] (double hz)
    {
        const auto [sine, cosine] = TakeMath::sinCosPi (hz / sampleRate);
        return sine / cosine;
    };

    constexpr double shelfHz = 1681.974450955533, shelfDb = 3.999843853973347, shelfQ = 0.7071752369554196;
    const auto k = tangentOf (shelfHz);
    const auto vh = TakeMath::gainOf (shelfDb);
    const auto vb = DrawMath::expOf (0.4996667741545416 * DrawMath::lnOf (vh));
    const auto a0 = 1.0 + k / shelfQ + k * k;
    const Biquad shelf { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
                         (vh - vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                         (1.0 - k / shelfQ + k * k) / a0 };

    constexpr double highPassHz = 38.13547087602444, highPassQ = 0.5003270373238773;
    const auto kh = tangentOf (highPassHz);
    const auto ah = 1.0 + kh / highPassQ + kh * kh;
    const Biquad highPass { 1.0, -2.0, 1.0, 2.0 * (kh * kh - 1.0) / ah,
                            (1.0 - kh / highPassQ + kh * kh) / ah };
    return { shelf, highPass };
}

double LoudnessMeter::lufsOf (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? -0.691 + 10.0 * TakeMath::log10Of (meanSquare) : -HUGE_VAL;
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : filter (kWeighting (sampleRate))
    , channels (numChannels)
    , hop (windowSamples (Measure::momentary, sampleRate) / momentaryHops)
    , untilHop (hop)
    , stages ((size_t) numChannels)
    , energies ((size_t) (shortTermHops * hop), 0.0)
    , hopSums ((size_t) shortTermHops, 0.0)
    , recent ((size_t) numChannels, std::vector<float> ((size_t) peakHistory, 0.0f))
    , peaks ((size_t) numChannels, 0.0)
{
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* const* channelData, int numSamples)
{
    // True peak: each point between two samples once the eight after it are in.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& x = recent[(size_t) ch];
        const auto before = samplesAdded;
        x.insert (x.end(), channelData[ch], channelData[ch] + numSamples);
        auto peak = peaks[(size_t) ch];

        for (int at = peakHistory / 2; at + peakHistory / 2 + 1 < (int) x.size(); ++at)
        {
            if (before + at - peakHistory < 0)
                continue; // before the take

            peak = std::max (peak, std::abs ((double) x[(size_t) at]));

            for (int phase = 1; phase < Oversampler::factor; ++phase)
                peak = std::max (peak,
                                 std::abs (Oversampler::interpolate (x.data(), (int) x.size(), at, phase)));
        }

        peaks[(size_t) ch] = peak;
        x.erase (x.begin(), x.end() - peakHistory);
    }

    for (int i = 0; i < numSamples; ++i)
        addSample (channelData, i);
}

void LoudnessMeter::addSample (const float* const* channelData, int i)
{
    auto energy = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto y = (double) channelData[ch][i];

        for (size_t s = 0; s < filter.size(); ++s)
        {
            const auto& f = filter[s];
            auto& z = stages[(size_t) ch][s];
            const auto out = f.b0 * y + f.b1 * z.x1 + f.b2 * z.x2 - f.a1 * z.y1 - f.a2 * z.y2;
            z.x2 = z.x1;
            z.x1 = y;
            z.y2 = z.y1;
            z.y1 = out;
            y = out;
        }

        energy += y * y; // every channel of a mono or stereo take weighs 1
    }

    energies[(size_t) (samplesAdded % (int64_t) energies.size())] = energy;
    hopSum += energy;
    ++samplesAdded;
    pending = true;

    if (--untilHop == 0)
    {
        endHop();
        untilHop = hop;
    }
}

void LoudnessMeter::endHop()
{
    hopSums[(size_t) (hopsDone % shortTermHops)] = hopSum;
    hopSum = 0.0;
    ++hopsDone;
    pending = false;

    const auto lastHops = [this] (int count)
    {
        auto sum = 0.0;

        for (auto h = hopsDone - count; h < hopsDone; ++h)
            sum += hopSums[(size_t) ((h + shortTermHops) % shortTermHops)];

        return sum / (double) (count * hop);
    };

    // The gating blocks are the momentary windows: 400 ms every 100 ms.
    if (hopsDone >= momentaryHops)
    {
        const auto meanSquare = lastHops (momentaryHops);
        blockMeanSquares.push_back (meanSquare);
        loudestMomentary = std::max (loudestMomentary, lufsOf (meanSquare));
    }

    // The loudness range's readings are the 10 Hz ones alone, not the take's last.
    if (hopsDone >= shortTermHops)
    {
        const auto lufs = lufsOf (lastHops (shortTermHops));
        loudestShortTerm = std::max (loudestShortTerm, lufs);
        shortTermReadings.push_back (lufs);
    }
}

double LoudnessMeter::lastSamplesMeanSquare (int64_t count) const
{
    auto sum = 0.0;
    const auto size = (int64_t) energies.size();

    // Before the take the ring holds silence.
    for (auto n = samplesAdded - count; n < samplesAdded; ++n)
        sum += energies[(size_t) ((n + size) % size)];

    return sum / (double) count;
}

void LoudnessMeter::readWindows()
{
    // The windows ending at the take's last sample, when it ends between two marks: read before
    // they are full, they would count silence that was never there.
    if (samplesAdded >= momentaryHops * hop)
        loudestMomentary = std::max (loudestMomentary, lufsOf (lastSamplesMeanSquare (momentaryHops * hop)));

    if (samplesAdded >= shortTermHops * hop)
        loudestShortTerm = std::max (loudestShortTerm, lufsOf (lastSamplesMeanSquare (shortTermHops * hop)));

    pending = false;
}

double LoudnessMeter::integrated() const
{
    // Blocks above -70 LUFS, then those above 10 LU under their power mean.
    const auto meanAbove = [this] (double threshold)
    {
        auto sum = 0.0;
        auto count = 0;

        for (const auto z : blockMeanSquares)
        {
            if (z > threshold)
            {
                sum += z;
                ++count;
            }
        }

        return count > 0 ? sum / (double) count : 0.0;
    };

    const auto absoluteGate = powerOf (-70.0 + 0.691);
    const auto relativeGate = std::max (absoluteGate, meanAbove (absoluteGate) * 0.1);
    return lufsOf (meanAbove (relativeGate));
}

double LoudnessMeter::range() const
{
    // EBU Tech 3342: readings under -70 LUFS gated out, then those 20 LU under the power mean of the
    // rest; the range from the 10th to the 95th percentile of what is left (nearest rank).
    const auto energy = [] (double lufs) { return powerOf (lufs + 0.691); };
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

    const auto relativeGate = lufsOf (sum / (double) kept.size()) - 20.0;
    kept.erase (std::remove_if (kept.begin(), kept.end(), [&] (double lufs) { return lufs < relativeGate; }),
                kept.end());
    std::sort (kept.begin(), kept.end());
    const auto at = [&] (double fraction)
    { return kept[(size_t) std::lround ((double) (kept.size() - 1) * fraction)]; };
    return kept.empty() ? 0.0 : at (0.95) - at (0.10);
}

double LoudnessMeter::truePeak() const
{
    // The points after the last eight samples, with silence after the take.
    auto peak = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto& x = recent[(size_t) ch];
        auto p = peaks[(size_t) ch];

        for (int at = peakHistory / 2; at < peakHistory; ++at)
        {
            if (samplesAdded + at - peakHistory < 0)
                continue;

            p = std::max (p, std::abs ((double) x[(size_t) at]));

            for (int phase = 1; phase < Oversampler::factor; ++phase)
                p = std::max (p, std::abs (Oversampler::interpolate (x.data(), peakHistory, at, phase)));
        }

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

int64_t LoudnessMeter::windowSamples (Measure measure, double sampleRate) noexcept
{
    const auto hop = std::max ((int64_t) 1, (int64_t) std::lround (sampleRate / 10.0));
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
        result.gain = TakeMath::gainOf (*target - measuredLufs);

    if (ceilingDbtp && truePeakLinear > 0.0)
    {
        const auto highest = TakeMath::gainOf (*ceilingDbtp) / truePeakLinear;

        if (result.gain > highest)
            result = { highest, true };
    }

    return result;
}
