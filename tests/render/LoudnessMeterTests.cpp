// Loudness as EBU R128 measures it, against the standard's tones and formulas.
#include "DeliveryTarget.h"
#include "FloatWavFile.h"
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

#include <ebur128.h>
#include <functional>

TEST (LoudnessMeter, ReadsTheStandardsSineCasesAndPicksTheGain)
{
    // EBU Tech 3341 cases 1 and 2: a stereo 1 kHz sine at -23 and -33 dBFS reads -23 and -33 LUFS,
    // with no loudness range; a sine's true peak is its amplitude.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto level : { -23.0, -33.0 })
        {
            LoudnessMeter meter (2, rate);
            meter.add (sine (2, rate, 20.0, 1000.0, level));
            EXPECT_NEAR (meter.integrated(), level, 0.1) << rate;
            EXPECT_NEAR (meter.range(), 0.0, 0.1);
            EXPECT_NEAR (20.0 * std::log10 (meter.truePeak()), level, 0.1);
            std::cout << "1 kHz sine at " << level << " dBFS, " << rate << " Hz: " << meter.integrated()
                      << " LUFS, LRA " << meter.range() << " LU, true peak "
                      << 20.0 * std::log10 (meter.truePeak()) << " dBTP" << std::endl;
        }
    }

    LoudnessMeter silence (2, 48000.0);
    juce::AudioBuffer<float> zeros (2, 48000);
    zeros.clear();
    silence.add (zeros);
    EXPECT_TRUE (std::isinf (silence.integrated()));

    // Under the absolute gate (-70 LUFS) nothing is left to measure; just over it, all of it is.
    EXPECT_TRUE (std::isinf (measuredLoudness (sine (2, 48000.0, 5.0, 1000.0, -71.0), 48000.0)));
    EXPECT_NEAR (measuredLoudness (sine (2, 48000.0, 5.0, 1000.0, -69.0), 48000.0), -69.0, 0.1);

    const struct
    {
        double integrated, truePeak;
        std::optional<double> target, ceiling;
        double gain;
        bool reached;
    } cases[] = {
        { -30.0, 0.1, -23.0, -1.0, std::pow (10.0, 7.0 / 20.0), false },        // the loudness decides
        { -30.0, 0.5, -20.0, -1.0, std::pow (10.0, -1.0 / 20.0) / 0.5, true },  // the ceiling does
        { -30.0, 1.0, std::nullopt, -6.0, std::pow (10.0, -6.0 / 20.0), true }, // a ceiling alone
        { -30.0, 0.1, std::nullopt, -6.0, 1.0, false },                         // under it already
        { -HUGE_VAL, 0.0, -23.0, -1.0, 1.0, false },                            // silence stays silent
    };

    for (const auto& c : cases)
    {
        const auto g = LoudnessMeter::gainFor (c.integrated, c.truePeak, c.target, c.ceiling);
        EXPECT_NEAR (g.gain, c.gain, 1.0e-9 * c.gain) << c.integrated << " " << c.truePeak;
        EXPECT_EQ (g.ceilingReached, c.reached) << c.integrated << " " << c.truePeak;
    }
}

// Channels that differ, the louder one first and then second: every figure of a take is over both.
TEST (TakeFigures, TakeEveryChannelWhicheverIsLouder)
{
    constexpr double rate = 48000.0;
    const double loud = std::pow (10.0, -6.0 / 20.0), soft = std::pow (10.0, -26.0 / 20.0);

    for (const auto louderFirst : { true, false })
    {
        auto take = sine (2, rate, 5.0, 1000.0, 0.0);
        take.applyGain (louderFirst ? 0 : 1, 0, take.getNumSamples(), (float) loud);
        take.applyGain (louderFirst ? 1 : 0, 0, take.getNumSamples(), (float) soft);

        LoudnessMeter meter (2, rate);
        meter.add (take);
        TakeAnalysis analysis (rate, take.getNumSamples(), false);
        analysis.add (take);

        // A 1 kHz sine of amplitude A on one channel reads 20 log10 A - 3.01 LUFS; channels add by power.
        EXPECT_NEAR (meter.integrated(), 10.0 * std::log10 (loud * loud + soft * soft) - 3.01, 0.1)
            << louderFirst;
        EXPECT_NEAR (meter.truePeak(), loud, 0.01 * loud) << louderFirst;
        EXPECT_NEAR (analysis.peak(), loud, 1.0e-3 * loud) << louderFirst;
        EXPECT_NEAR (analysis.rms(), std::sqrt ((loud * loud + soft * soft) / 4.0), 1.0e-3 * loud)
            << louderFirst;
    }
}

TEST (LoudnessMeter, ReadsTheLoudestMomentaryAndShortTermWindows)
{
    // 2 s of silence, 1 s of a stereo 1 kHz tone at -23 dBFS (-23 LUFS while it lasts), 3 s of silence.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        const auto take = toneBurst (rate, 6.0, 2.0, 3.0, -23.0);
        const auto whole = measure (take, rate);
        EXPECT_NEAR (whole.maxMomentary, -23.0, 0.05) << "a 400 ms window lies inside the tone";
        EXPECT_NEAR (whole.maxShortTerm, -23.0 + 10.0 * std::log10 (1.0 / 3.0), 0.05)
            << "a 3 s window holds the tone's 1 s";

        // The figures do not depend on the blocks the take comes in.
        LoudnessMeter blocks (2, rate);
        for (int start = 0; start < take.getNumSamples(); start += 777)
        {
            const auto n = std::min (777, take.getNumSamples() - start);
            blocks.add (juce::AudioBuffer<float> (const_cast<float* const*> (take.getArrayOfReadPointers()),
                                                  2, start, n));
        }
        const auto inBlocks = blocks.figures();
        EXPECT_EQ (inBlocks.maxMomentary, whole.maxMomentary);
        EXPECT_EQ (inBlocks.maxShortTerm, whole.maxShortTerm);
    }

    LoudnessMeter silence (2, 48000.0);
    juce::AudioBuffer<float> quiet (2, 48000);
    quiet.clear();
    silence.add (quiet);
    EXPECT_TRUE (std::isinf (silence.figures().maxMomentary));
}

// A window is read only once the take has filled it: a shorter take has no figure for it, as the
// file then says.
TEST (LoudnessMeter, ReadsAWindowOnlyOnceTheTakeFillsIt)
{
    const struct
    {
        double seconds;
        bool momentary, shortTerm;
    } cases[] = { { 0.3, false, false },
                  { 0.35, false, false },
                  { 0.4, true, false },
                  { 2.95, true, false },
                  { 3.0, true, true } };

    for (const auto& c : cases)
    {
        const auto figures = measure (toneBurst (48000.0, c.seconds, 0.0, c.seconds, -23.0), 48000.0);
        EXPECT_EQ (std::isfinite (figures.maxMomentary), c.momentary) << c.seconds << " s";
        EXPECT_EQ (std::isfinite (figures.maxShortTerm), c.shortTerm) << c.seconds << " s";

        if (c.momentary)
            EXPECT_NEAR (figures.maxMomentary, -23.0, 0.05) << "not diluted by silence before the take";

        if (c.shortTerm)
            EXPECT_NEAR (figures.maxShortTerm, -23.0, 0.05);

        const auto fields = FloatWavFile::bextLoudness (figures);
        EXPECT_EQ (fields[3] == 0x7fff, ! c.momentary) << c.seconds << " s";
        EXPECT_EQ (fields[4] == 0x7fff, ! c.shortTerm) << c.seconds << " s";
        EXPECT_EQ (fields[1] == 0x7fff, ! c.shortTerm) << "no loudness range without a short-term reading";
    }
}

// EBU Tech 3342: the short-term loudness read at 10 Hz, gated, and the spread from its 10th to its
// 95th percentile. One loud second and seven 10 dB quieter give 5.3 LU; readings once a second, 6.0.
TEST (LoudnessMeter, TakesTheLoudnessRangeFromShortTermReadingsTenTimesASecond)
{
    const auto rate = 48000.0, seconds = 8.0;
    auto take = toneBurst (rate, seconds, 0.0, 1.0, -20.0);
    const auto quiet = toneBurst (rate, seconds, 1.0, seconds, -30.0);

    for (int ch = 0; ch < 2; ++ch)
        take.addFrom (ch, 0, quiet, ch, 0, take.getNumSamples());

    // Each 3 s window's power from the time it holds of each level; the constant of the loudness
    // scale cancels in the range.
    std::vector<double> readings;

    for (int k = 30; k <= 80; ++k)
    {
        const auto end = k / 10.0, loud = std::clamp (1.0 - (end - 3.0), 0.0, 3.0);
        readings.push_back (10.0 * std::log10 ((loud * 1.0 + (3.0 - loud) * 0.1) / 3.0));
    }

    std::sort (readings.begin(), readings.end());
    const auto rank = [&] (double p)
    { return readings[(size_t) std::lround ((double) (readings.size() - 1) * p)]; };
    const auto expected = rank (0.95) - rank (0.10);
    ASSERT_GT (expected, 5.0);
    EXPECT_NEAR (measure (take, rate).range, expected, 0.05);
}

// The windows are read every 100 ms of the take: a 400 ms burst that fills the window between two
// readings is read whole, one 50 ms later shows 350 ms of itself at the best reading.
TEST (LoudnessMeter, ReadsItsWindowsEveryHundredMilliseconds)
{
    const struct
    {
        double from, expected;
    } cases[] = { { 1.1, -23.0 }, { 1.15, -23.0 + 10.0 * std::log10 (0.35 / 0.4) }, { 1.2, -23.0 } };

    for (const auto& c : cases)
    {
        const auto figures = measure (toneBurst (48000.0, 3.0, c.from, c.from + 0.4, -23.0), 48000.0);
        EXPECT_NEAR (figures.maxMomentary, c.expected, 0.05) << "a burst from " << c.from << " s";
    }
}

// ITU-R BS.1770's own coefficients at 48 kHz, from the analogue designs the meter uses at any rate.
TEST (LoudnessMeter, KWeightsWithTheStandardsCoefficients)
{
    const auto k = LoudnessMeter::kWeighting (48000.0);
    const double expected[2][5] = { { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                      -1.69065929318241, 0.73248077421585 },
                                    { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } };

    for (size_t s = 0; s < 2; ++s)
    {
        const double got[] = { k[s].b0, k[s].b1, k[s].b2, k[s].a1, k[s].a2 };

        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (got[i], expected[s][i], 1.0e-12) << "stage " << s << " coefficient " << i;
    }
}

// A take of 1 kHz tone in stretches of steady level: (seconds, dBFS), -inf for silence.
juce::AudioBuffer<float> stretches (double rate, std::initializer_list<std::pair<double, double>> parts)
{
    auto seconds = 0.0;

    for (const auto& part : parts)
        seconds += part.first;

    juce::AudioBuffer<float> take (2, (int) std::lround (rate * seconds));
    take.clear();
    auto from = 0.0;

    for (const auto& [length, dbfs] : parts)
    {
        if (std::isfinite (dbfs))
        {
            const auto burst = toneBurst (rate, seconds, from, from + length, dbfs);

            for (int ch = 0; ch < 2; ++ch)
                take.addFrom (ch, 0, burst, ch, 0, take.getNumSamples());
        }

        from += length;
    }

    return take;
}

// Every figure as libebur128 reads it, on takes that try each gate: the range's relative gate (a
// stretch 18 LU under the loud one is in the range, 20 LU under the mean is not), the integrated
// loudness's (10 LU), the absolute gate of both (a stretch under -70 LUFS that the relative gates
// would keep), a take the absolute gate leaves nothing of, one shorter than the short-term window,
// and one that tries the weighting at both ends of the band with a channel louder than the other (the
// noise smoothed: near the top of the band the two meters' interpolators read peaks differently).
TEST (LoudnessMeter, AgreesWithLibebur128)
{
    const auto noisy = [] (double rate)
    {
        juce::Random random (7);
        const auto length = (int) (rate * 12.0);
        juce::AudioBuffer<float> take (2, length);
        auto noise = 0.0;

        for (int i = 0; i < length; ++i)
        {
            noise += 0.05 * (random.nextFloat() - 0.5 - noise);
            const auto t = i / rate;
            const auto level = t < 4.0 ? 0.3 : t < 8.0 ? 0.02 : 1.0e-5;
            const auto tones = std::sin (juce::MathConstants<double>::twoPi * 40.0 * t)
                               + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 9000.0 * t);

            for (int ch = 0; ch < 2; ++ch)
                take.setSample (ch, i, (float) (level * (ch + 1) * 0.5 * (tones + 4.0 * noise)));
        }

        return take;
    };

    const struct
    {
        const char* name;
        std::function<juce::AudioBuffer<float> (double)> take;
        double range; // LU, from the levels: the spread the gates leave (-1: not steady, not compared)
    } takes[] = {
        { "loud then 18 dB under",
          [] (double r) {
              return stretches (r, { { 20.0, -20.0 }, { 20.0, -38.0 } });
          },
          18.0 },
        { "loud, 14 dB under, 30 dB under",
          [] (double r) {
              return stretches (r, { { 20.0, -20.0 }, { 10.0, -34.0 }, { 20.0, -50.0 } });
          },
          14.0 },
        { "quiet, and under -70 LUFS",
          [] (double r) {
              return stretches (r, { { 40.0, -60.0 }, { 20.0, -76.0 } });
          },
          0.0 },
        { "all under -70 LUFS",
          [] (double r) {
              return stretches (r, { { 10.0, -75.0 } });
          },
          0.0 },
        { "shorter than 3 s",
          [] (double r) {
              return stretches (r, { { 0.3, -HUGE_VAL }, { 0.5, -18.0 }, { 1.2, -30.0 } });
          },
          0.0 },
        { "noise and tones at both ends of the band", noisy, -1.0 },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& t : takes)
        {
            const auto take = t.take (rate);
            const auto ours = measure (take, rate), reference = referenceFigures (take, rate);
            SCOPED_TRACE (juce::String (t.name) + " at " + juce::String (rate) + " Hz");

            const auto same = [] (double a, double b, double tolerance)
            { return (std::isinf (a) && a == b) || std::abs (a - b) <= tolerance; };
            EXPECT_PRED3 (same, ours.integrated, reference.integrated, 0.01);
            EXPECT_PRED3 (same, ours.maxMomentary, reference.maxMomentary, 0.01);
            EXPECT_PRED3 (same, ours.maxShortTerm, reference.maxShortTerm, 0.01);
            EXPECT_PRED3 (same, decibels (ours.truePeak), decibels (reference.truePeak), 0.05);

            if (t.range >= 0.0)
            {
                EXPECT_PRED3 (same, ours.range, reference.range, 0.1);
                EXPECT_NEAR (ours.range, t.range, 0.1);
            }
        }
    }
}

// The true peak read as the take streams in, in blocks of any size, is the limiter's own: its largest
// envelope value, with silence before and after the take (a peak in the first or last samples too).
TEST (LoudnessMeter, ReadsTheLimitersTruePeakInAnyBlocks)
{
    juce::Random random (3);
    juce::AudioBuffer<float> take (2, 3000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < take.getNumSamples(); ++i)
            take.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f));

    for (const auto at : { 0, 1500, 2999 })
    {
        auto withPeak = take;
        withPeak.setSample (1, at, 0.9f);

        // A pair, whose band-limited peak between the two rises above both; the last sample alone.
        if (at < 2999)
            withPeak.setSample (1, at + 1, 0.9f);

        const auto envelope = TruePeakLimiter::peakEnvelope (withPeak);
        const auto expected = (double) *std::max_element (envelope.begin(), envelope.end());
        ASSERT_GE (expected, (double) 0.9f);

        for (const auto blockSize : { 1, 7, 3000 })
        {
            LoudnessMeter meter (2, 48000.0);

            for (int start = 0; start < withPeak.getNumSamples(); start += blockSize)
                meter.add (
                    juce::AudioBuffer<float> (const_cast<float* const*> (withPeak.getArrayOfReadPointers()),
                                              2, start, std::min (blockSize, 3000 - start)));

            EXPECT_EQ ((float) meter.truePeak(), (float) expected)
                << "peak at " << at << ", blocks of " << blockSize;
        }
    }
}
