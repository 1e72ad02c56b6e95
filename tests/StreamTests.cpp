/*
 * Renders notes through the whole processor and checks the samples that come out. playNote builds
 * a new harness with the same fixed settings for each take, so two takes differ only in the
 * arguments passed and can be compared bit for bit. The last test instead keeps one harness
 * running for minutes under eight notes and watches level and bubble count.
 */
#include "ProcessorHarness.h"
#include "Scenarios.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> playNote (int note, juce::uint8 velocity, int numSamples, int channels = 2)
{
    ProcessorHarness h (44100.0, channels, 99);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
    // The note enters with a block of no samples, so the take holds exactly numSamples, all after
    // the note-on.
    h.render (0, midi);
    return h.renderLong (numSamples);
}

bool identical (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                int channelB)
{
    // Compares bits, so 0.0 and -0.0 differ. The length comes from a; b must be at least as long.
    return std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB),
                        sizeof (float) * (size_t) a.getNumSamples())
           == 0;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return identical (a, 0, b, 0) && identical (a, 1, b, 1);
}
} // namespace

TEST (Stream, SeededRendersRepeatBitForBit)
{
    const auto first = playNote (60, 100, 3 * 44100);
    // Two silent takes would also be identical.
    EXPECT_GT (first.getMagnitude (0, first.getNumSamples()), 0.001f);
    EXPECT_TRUE (identical (first, playNote (60, 100, 3 * 44100)));
    EXPECT_TRUE (identical (first, playNote (72, 100, 3 * 44100))) << "the note number does not matter";
}

TEST (Stream, VelocityScalesTheOutputLinearly)
{
    const auto soft = playNote (60, 40, 2 * 44100);
    const auto loud = playNote (60, 80, 2 * 44100);
    ASSERT_GT (soft.getMagnitude (0, soft.getNumSamples()), 0.0f);

    // Doubling a float changes only its exponent, so a purely linear velocity gives exact equality
    // without a tolerance.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < soft.getNumSamples(); ++i)
            ASSERT_EQ (loud.getSample (ch, i), 2.0f * soft.getSample (ch, i)) << i;
}

TEST (Stream, MonoGetsTheLeftMix)
{
    const auto stereo = playNote (60, 100, 44100);
    const auto mono = playNote (60, 100, 44100, 1);
    ASSERT_EQ (mono.getNumChannels(), 1);
    EXPECT_TRUE (identical (mono, 0, stereo, 0));
    EXPECT_FALSE (identical (mono, 0, stereo, 1));
}

TEST (Stream, DensestSettingsStayFiniteAndBounded)
{
    ProcessorHarness h (48000.0, 2, 5);

    applySettings (h.processor.parameters, densestSettings);

    for (int note = 60; note < 68; ++note)
        h.noteOn (note, 1.0f, 0);

    auto peak = 0.0f;
    auto mostBubbles = 0;

    for (int block = 0; block < 180 * 48000 / 512; ++block) // three minutes
    {
        const auto& out = h.render (512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto s = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s)) << block;
                peak = std::max (peak, std::abs (s));
            }

        mostBubbles = std::max (mostBubbles, h.voice (0).getBubbles().countActive());
    }

    EXPECT_GT (mostBubbles, 100) << "close to the cap";
    EXPECT_LE (mostBubbles, 128);
    // Every bubble starts below 10 * 0.02^1.5 * 500; the blocker at most doubles a step.
    const auto bound = 2.0f * 8 * 128 * 14.15f * 0.5f;
    EXPECT_GT (peak, 0.1f);
    // The bound works out to about 14490, a guard against runaway growth rather than a loudness
    // limit.
    EXPECT_LT (peak, bound);
}
