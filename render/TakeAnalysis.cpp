#include "TakeAnalysis.h"

#include <cmath>

namespace
{
constexpr float lowestHz = 50.0f;
constexpr float floorDb = -96.0f, ceilingDb = -24.0f;
constexpr int left = 64, right = 16, top = 16, bottom = 44;

// Dark blue through cyan and yellow to white: quiet to loud.
juce::Colour heat (float x)
{
    static const juce::Colour stops[] = { juce::Colour (0xff05070f), juce::Colour (0xff1a3a8a),
                                          juce::Colour (0xff1e9fb5), juce::Colour (0xffe8d44a),
                                          juce::Colour (0xffffffff) };
    const auto scaled = juce::jlimit (0.0f, 0.999f, x) * 4.0f;
    const auto i = (int) scaled;
    return stops[i].interpolatedWith (stops[i + 1], scaled - (float) i);
}
} // namespace

TakeAnalysis::TakeAnalysis (double rate, juce::int64 samples, bool keep)
    : sampleRate (rate)
    , totalSamples (juce::jmax ((juce::int64) 1, samples))
    , hop ((int) juce::jlimit ((juce::int64) 64, (juce::int64) fftSize / 2, totalSamples / columns))
    , window ((size_t) fftSize)
    , frame ((size_t) fftSize)
    , spectrum ((size_t) fftSize * 2)
    , keepSpectrogram (keep)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data(), (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);

    if (keepSpectrogram)
        columnPower.assign ((size_t) (columns * rows), 0.0f);
}

void TakeAnalysis::add (const juce::AudioBuffer<float>& block)
{
    const auto channels = block.getNumChannels();

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        auto mono = 0.0f;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = block.getSample (ch, i);
            peakLevel = std::max (peakLevel, (double) std::abs (x));
            sumOfSquares += (double) x * x;
            mono += x;
        }

        frame[(size_t) filled++] = channels > 0 ? mono / (float) channels : 0.0f;

        if (filled == fftSize)
        {
            analyseFrame();
            std::copy (frame.begin() + hop, frame.end(), frame.begin());
            filled = fftSize - hop;
        }
    }

    values += (juce::int64) channels * block.getNumSamples();
    samplesSeen += block.getNumSamples();
}

void TakeAnalysis::analyseFrame()
{
    for (int i = 0; i < fftSize; ++i)
        spectrum[(size_t) i] = frame[(size_t) i] * window[(size_t) i];

    std::fill (spectrum.begin() + fftSize, spectrum.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (spectrum.data(), true);

    // A full-scale sine reads 0 dB: the Hann window keeps a quarter of the frame's length.
    const auto fullScale = (float) fftSize / 4.0f;
    const auto binHz = (float) sampleRate / (float) fftSize;

    for (int k = 1; k <= fftSize / 2; ++k)
    {
        const auto power = (double) spectrum[(size_t) k] * spectrum[(size_t) k];
        weightedFrequency += power * k * binHz;
        totalPower += power;
    }

    if (keepSpectrogram)
    {
        const auto centre = framesAnalysed * hop + fftSize / 2;
        const auto column =
            (int) juce::jlimit ((juce::int64) 0, (juce::int64) columns - 1, centre * columns / totalSamples);
        const auto nyquist = (float) sampleRate * 0.5f;

        for (int row = 0; row < rows; ++row)
        {
            const auto lowHz = lowestHz * std::pow (nyquist / lowestHz, (float) row / rows);
            const auto highHz = lowestHz * std::pow (nyquist / lowestHz, (float) (row + 1) / rows);
            const auto firstBin = juce::jlimit (1, fftSize / 2, (int) std::floor (lowHz / binHz));
            const auto lastBin = juce::jlimit (firstBin, fftSize / 2, (int) std::ceil (highHz / binHz));
            auto cellPower = 0.0f;

            for (int k = firstBin; k <= lastBin; ++k)
                cellPower = std::max (cellPower, juce::square (spectrum[(size_t) k] / fullScale));

            auto& cell = columnPower[(size_t) (column * rows + row)];
            cell = std::max (cell, cellPower);
        }
    }

    ++framesAnalysed;
}

void TakeAnalysis::countSpawn (void* context, int, long long, const BubbleSlot& bubble)
{
    auto& self = *static_cast<TakeAnalysis*> (context);
    self.pitches = self.events == 0 ? juce::Range<float> (bubble.frequency, bubble.frequency)
                                    : self.pitches.getUnionWith (bubble.frequency);
    ++self.events;
}

double TakeAnalysis::rms() const noexcept
{
    return values > 0 ? std::sqrt (sumOfSquares / (double) values) : 0.0;
}

double TakeAnalysis::centroidHz() const noexcept
{
    return totalPower > 0.0 ? weightedFrequency / totalPower : 0.0;
}

double TakeAnalysis::eventsPerSecond() const noexcept
{
    const auto over = countedOver > 0 ? countedOver : samplesSeen;
    return over > 0 ? (double) events * sampleRate / (double) over : 0.0;
}

juce::String TakeAnalysis::toDecibelText (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

juce::String TakeAnalysis::describe() const
{
    auto text = "peak " + toDecibelText (peakLevel) + ", RMS " + toDecibelText (rms()) + ", centroid "
                + juce::String (juce::roundToInt (centroidHz())) + " Hz, "
                + juce::String (eventsPerSecond(), 1) + " events/s";

    if (events > 0)
        text << ", start " << juce::roundToInt (pitches.getStart()) << "-"
             << juce::roundToInt (pitches.getEnd()) << " Hz";

    return text;
}

juce::Image TakeAnalysis::drawSpectrogram() const
{
    juce::Image image (juce::Image::RGB, left + columns + right, top + rows + bottom, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101820));

    if (keepSpectrogram)
    {
        for (int column = 0; column < columns; ++column)
        {
            for (int row = 0; row < rows; ++row)
            {
                const auto power = columnPower[(size_t) (column * rows + row)];
                const auto db = power > 0.0f ? 10.0f * std::log10 (power) : floorDb;
                image.setPixelAt (left + column, top + rows - 1 - row,
                                  heat ((db - floorDb) / (ceilingDb - floorDb)));
            }
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (12.0f);
    const auto nyquist = (float) sampleRate * 0.5f;

    for (const auto hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        if (hz > nyquist)
            break;

        const auto y =
            top + rows
            - (int) std::round ((float) rows * std::log (hz / lowestHz) / std::log (nyquist / lowestHz));
        g.drawHorizontalLine (y, (float) left - 5, (float) left);
        g.drawText (hz >= 1000.0f ? juce::String (hz / 1000.0f) + " kHz" : juce::String ((int) hz) + " Hz", 0,
                    y - 7, left - 8, 14, juce::Justification::centredRight);
    }

    const auto seconds = (double) totalSamples / sampleRate;
    const auto step = seconds > 60.0 ? 10.0 : seconds > 20.0 ? 5.0 : seconds > 5.0 ? 1.0 : 0.5;

    for (auto t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = left + (int) std::round (t / seconds * columns);
        g.drawVerticalLine (x, (float) (top + rows), (float) (top + rows + 5));
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0) + " s", x - 30, top + rows + 6, 60, 14,
                    juce::Justification::centred);
    }

    g.drawText ("time", left, top + rows + 24, columns, 16, juce::Justification::centred);
    g.drawRect (left - 1, top - 1, columns + 2, rows + 2);
    return image;
}
