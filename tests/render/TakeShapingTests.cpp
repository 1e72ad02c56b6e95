// Loops and fades.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "RenderJob.h"
#include "RenderScore.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeMath.h"
#include "TakeReaders.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

// Every stereo step of the delivery chain works on each channel as it would on that channel alone.
TEST (TakeShaping, KeepsEachChannelApart)
{
    constexpr int loop = 4800, crossfade = 960;
    juce::AudioBuffer<float> stereo (2, loop + crossfade);

    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        stereo.setSample (0, i, (float) std::sin (0.01 * i));
        stereo.setSample (1, i, 0.5f * (float) std::cos (0.023 * i) + 0.25f);
    }

    const auto alone = [&] (int channel)
    {
        juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
        mono.copyFrom (0, 0, stereo, channel, 0, stereo.getNumSamples());
        return mono;
    };

    using Step = std::function<juce::AudioBuffer<float> (const juce::AudioBuffer<float>&)>;
    const std::pair<const char*, Step> steps[] = {
        { "loop", [] (const auto& in) { return TakeShaping::makeSeamlessLoop (in, loop, crossfade); } },
        { "fades",
          [] (const auto& in)
          {
              auto out = in;
              TakeShaping::applyFades (out, 480, 1200);
              return out;
          } },
    };

    for (const auto& [name, step] : steps)
    {
        const auto both = step (stereo);
        ASSERT_EQ (both.getNumChannels(), 2) << name;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto one = step (alone (ch));

            for (int i = 0; i < one.getNumSamples(); ++i)
                ASSERT_EQ (both.getSample (ch, i), one.getSample (0, i))
                    << name << " channel " << ch << " sample " << i;
        }
    }
}

TEST (TakeShaping, CrossfadesTheOverlapIntoTheHeadWithEqualPower)
{
    // A head of ones under an overlap of zeros, and the other way round: the two curves, whose
    // squares add to one at every sample, the head's rising from silence and the overlap's falling to it.
    constexpr int loop = 100, crossfade = 20;
    const auto curveOf = [] (float head, float overlap)
    {
        juce::AudioBuffer<float> rendered (1, loop + crossfade + 5);

        for (int i = 0; i < rendered.getNumSamples(); ++i)
            rendered.setSample (0, i, i < loop ? head : overlap);

        return TakeShaping::makeSeamlessLoop (rendered, loop, crossfade);
    };
    const auto rising = curveOf (1.0f, 0.0f), falling = curveOf (0.0f, 1.0f);
    ASSERT_EQ (rising.getNumSamples(), loop);

    for (int n = 0; n < crossfade; ++n)
    {
        const auto a = rising.getSample (0, n), b = falling.getSample (0, n);
        EXPECT_NEAR (a * a + b * b, 1.0f, 1.0e-6f) << n;

        if (n > 0)
        {
            EXPECT_GT (a, rising.getSample (0, n - 1)) << n;
        }
    }

    EXPECT_LT (rising.getSample (0, 0), 0.1f);
    EXPECT_GT (rising.getSample (0, crossfade - 1), 0.99f);

    for (int n = crossfade; n < loop; ++n)
        ASSERT_EQ (rising.getSample (0, n), 1.0f) << "after the crossfade the take is the render itself";
}

// The take's own sine, cosine, logarithm and decibels: within a few steps of a double of the exact
// values, exact where the value is (zeros at whole turns, one at none), for every sign and turn.
TEST (TakeMath, FollowsTheExactFunctions)
{
    for (int i = -4000; i <= 4000; ++i)
    {
        const auto t = i / 997.0 + (i % 7) * 3.0;
        const long double exact = (long double) t * 3.14159265358979323846264338327950288L;
        EXPECT_NEAR (TakeMath::sinPi (t), (double) std::sin (exact), 4.0e-16) << t;
        EXPECT_NEAR (TakeMath::cosPi (t), (double) std::cos (exact), 4.0e-16) << t;
    }

    for (const auto whole : { -3.0, -1.0, 0.0, 2.0, 5.0 })
    {
        EXPECT_EQ (TakeMath::sinPi (whole), 0.0) << whole;
        EXPECT_EQ (std::abs (TakeMath::cosPi (whole)), 1.0) << whole;
        EXPECT_EQ (std::abs (TakeMath::sinPi (whole + 0.5)), 1.0) << whole;
    }

    for (const auto db : { -140.0, -23.0, -0.1, 0.0, 0.5, 12.0, 60.0 })
    {
        const auto gain = std::pow (10.0, db / 20.0);
        EXPECT_NEAR (TakeMath::gainOf (db), gain, 1.0e-15 * gain) << db;
        EXPECT_NEAR (TakeMath::decibelsOf (gain), db, 1.0e-13) << db;
    }

    EXPECT_EQ (TakeMath::gainOf (0.0), 1.0);
    EXPECT_TRUE (std::isinf (TakeMath::decibelsOf (0.0)) && TakeMath::decibelsOf (0.0) < 0.0);
}
