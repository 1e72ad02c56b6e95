// A take's figures and spectrogram.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "RenderJob.h"
#include "RenderScore.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeReaders.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

TEST (TakeAnalysis, MeasuresASineAndDrawsItWhereItBelongs)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    TakeAnalysis analysis (rate, length, true);
    juce::AudioBuffer<float> block (2, 480);

    for (int start = 0; start < length; start += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x =
                0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (start + i) / rate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        analysis.add (block);
    }

    EXPECT_NEAR (analysis.peak(), 0.5, 1e-4);
    EXPECT_NEAR (analysis.rms(), 0.5 / std::sqrt (2.0), 1e-3);
    EXPECT_NEAR (analysis.centroidHz(), 1000.0, 15.0);

    // The printed line: a sine of amplitude 0.5 peaks at 20 log10 0.5 = -6.0 dBFS, its RMS is 3 dB
    // lower, -9.0 dBFS; no bubbles were counted.
    const auto line = analysis.describe();
    EXPECT_TRUE (line.startsWith ("peak -6.0 dBFS, RMS -9.0 dBFS, centroid ")) << line;
    EXPECT_NEAR (line.fromFirstOccurrenceOf ("centroid ", false, false).getIntValue(), 1000, 15) << line;
    EXPECT_TRUE (line.endsWith (" Hz, 0.0 events/s")) << line;

    // The brightest row of the picture's middle column is 1 kHz on its logarithmic axis.
    const auto image = analysis.drawSpectrogram();
    const auto x = image.getWidth() / 2;
    auto brightest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (x, brightest).getBrightness())
            brightest = y;

    const auto top = 16, rows = 300; // the plot's own area inside the labels
    const auto expectedRow =
        top + rows - (int) std::round (rows * std::log (1000.0 / 50.0) / std::log (24000.0 / 50.0));
    EXPECT_NEAR (brightest, expectedRow, 4) << "a 23 Hz FFT bin either side of 1 kHz spans three rows";
}

TEST (TakeAnalysis, PrintsTheEventRateAndTheRangeOfStartPitches)
{
    // Three bubbles in two seconds of silence, starting at 310, 2400 and 990 Hz.
    TakeAnalysis analysis (48000.0, 96000, false);
    const auto observer = analysis.spawnObserver();

    for (const auto frequency : { 310.0f, 2400.0f, 990.0f })
    {
        BubbleSlot bubble;
        bubble.frequency = frequency;
        observer.callback (observer.context, 0, 0, bubble);
    }

    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    analysis.add (silence);

    EXPECT_EQ (analysis.describe(),
               "peak -inf dBFS, RMS -inf dBFS, centroid 0 Hz, 1.5 events/s, start 310-2400 Hz");
}

// The figures the report line prints are the ones it names, in the units it gives.
TEST (TakeReport, PrintsEachFigureUnderItsOwnNameAndUnit)
{
    TakeReport report { TakeAnalysis (48000.0, 48000, false) };
    report.loudness = -23.04;
    report.loudnessRange = 4.26;
    report.truePeak = std::pow (10.0, -1.5 / 20.0);
    report.maxMomentary = -18.24;
    report.maxShortTerm = -20.96;
    report.limited = TruePeakLimiter::Result { 7.24, 0.0573 };
    const auto line = report.describe();

    EXPECT_TRUE (line.endsWith ("-23.0 LUFS, LRA 4.3 LU, true peak -1.5 dBTP, momentary max -18.2 LUFS, "
                                "short-term max -21.0 LUFS, limited by up to 7.2 dB over 5.7 % of the take"))
        << line;
}
