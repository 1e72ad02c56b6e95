// The true-peak limiter against its own oversampled envelope and libebur128.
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

TEST (TruePeakLimiter, HoldsTheOversampledPeakWithOneSmoothGainAndLeavesTheRestAlone)
{
    const auto rate = 48000.0;
    const auto ceiling = std::pow (10.0, -1.0 / 20.0);

    // Quiet, a loud burst 7 dB over the ceiling, quiet again; the right channel half the left.
    auto take = toneBurst (rate, 3.0, 0.0, 3.0, -20.0);
    const auto loud = toneBurst (rate, 3.0, 1.0, 1.2, 6.0);
    take.addFrom (0, 0, loud, 0, 0, take.getNumSamples());
    take.addFrom (1, 0, loud, 1, 0, take.getNumSamples());
    take.applyGain (1, 0, take.getNumSamples(), 0.5f);
    const auto original = take;

    const auto result = TruePeakLimiter::apply (take, rate, ceiling);

    const auto envelope = TruePeakLimiter::peakEnvelope (take);
    EXPECT_LE (*std::max_element (envelope.begin(), envelope.end()), ceiling * 1.0001);
    EXPECT_LE (decibels (measure (take, rate).truePeak), -1.0 + 0.02) << "as libebur128 reads it too";
    EXPECT_NEAR (result.largestReductionDb, 6.0 - -1.0 + 20.0 * std::log10 (1.0 + 0.1 / 2.0), 0.6);

    const auto lookAhead = (int) std::lround (TruePeakLimiter::lookAheadSeconds * rate);
    const auto burstStart = (int) (1.0 * rate), burstEnd = (int) (1.2 * rate);
    auto previousGain = 1.0, largestStep = 0.0;

    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        const auto x = (double) original.getSample (0, i), y = (double) take.getSample (0, i);

        // One gain: the right channel stays exactly half the left.
        ASSERT_EQ (take.getSample (1, i), take.getSample (0, i) * 0.5f) << i;

        if (i < burstStart - lookAhead)
        {
            ASSERT_EQ (y, x) << "untouched before the look-ahead reaches the burst, at " << i;
        }

        if (std::abs (x) > 1.0e-3)
        {
            const auto gain = y / x;
            largestStep = std::max (largestStep, std::abs (gain - previousGain));
            previousGain = gain;
        }
    }

    // The ramp down takes the whole look-ahead: no step bigger than the reduction spread over it.
    EXPECT_LE (largestStep, (1.0 - std::pow (10.0, -result.largestReductionDb / 20.0)) / lookAhead * 2.5);

    // Back to unity within 14 release time constants of the burst's end.
    const auto back = burstEnd + (int) (14.5 * TruePeakLimiter::releaseSeconds * rate);
    for (int i = back; i < take.getNumSamples(); ++i)
        ASSERT_EQ (take.getSample (0, i), original.getSample (0, i)) << i;

    EXPECT_GT (result.limitedFraction, 0.2 / 3.0);
    EXPECT_LT (result.limitedFraction, (0.2 + 14.5 * TruePeakLimiter::releaseSeconds) / 3.0);

    // Below the ceiling nothing is touched, bit for bit.
    auto quiet = original;
    quiet.applyGain (0.1f);
    const auto before = quiet;
    const auto none = TruePeakLimiter::apply (quiet, rate, ceiling);
    EXPECT_EQ (none.largestReductionDb, 0.0);
    for (int i = 0; i < quiet.getNumSamples(); ++i)
        ASSERT_EQ (quiet.getSample (0, i), before.getSample (0, i));
}

TEST (TruePeakLimiter, FindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate with its crests halfway between two samples (every sample at
    // 0.7071 of the crest), and a quarter of the way (samples and midpoints at 0.9239 of it).
    for (const auto [crestAt, samplesAt] : { std::pair { 0.5, 0.354 }, std::pair { 0.25, 0.462 } })
    {
        juce::AudioBuffer<float> take (1, 4800);
        const auto phase = juce::MathConstants<double>::halfPi * (1.0 - crestAt);

        for (int i = 0; i < take.getNumSamples(); ++i)
            take.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::halfPi * i + phase)));

        const auto envelope = TruePeakLimiter::peakEnvelope (take);
        EXPECT_NEAR (envelope[2400], 0.5, 0.005) << "the crest, not the samples' " << samplesAt;
    }
}

// After a loud burst the gain comes back with the release's time constant: a quiet tone after it
// shows 1 - gain falling by e once every 50 ms.
TEST (TruePeakLimiter, RecoversWithItsReleaseTimeConstant)
{
    const auto rate = 48000.0;
    juce::AudioBuffer<float> take (1, (int) rate);
    const auto burstStart = 9600, burstEnd = burstStart + 96;

    for (int n = 0; n < take.getNumSamples(); ++n)
        take.setSample (0, n,
                        (float) ((n >= burstStart && n < burstEnd ? 1.0 : 0.03)
                                 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * n / rate)));

    const auto original = take;
    TruePeakLimiter::apply (take, rate, 0.5);

    // The gain at the tone's crest nearest to n.
    const auto gainAt = [&] (int n)
    {
        auto best = n;

        for (int m = n; m < n + 48; ++m)
            if (std::abs (original.getSample (0, m)) > std::abs (original.getSample (0, best)))
                best = m;

        return (double) take.getSample (0, best) / original.getSample (0, best);
    };

    const auto after = [&] (double seconds)
    { return 1.0 - gainAt (burstEnd + (int) std::lround (seconds * rate)); };
    ASSERT_GT (after (0.01), 0.1) << "still turned down just after the burst";
    EXPECT_NEAR (after (0.1) / after (0.05), std::exp (-0.05 / TruePeakLimiter::releaseSeconds), 0.02);
    EXPECT_NEAR (after (0.15) / after (0.1), std::exp (-1.0), 0.02) << "a 50 ms time constant";
}
