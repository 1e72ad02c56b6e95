// One note's bubble stream driven on its own, on plain settings: no processor, no parameter tree.
#include "synth/VoiceParameters.h"
#include "synth/VoiceStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct LoneStream
{
    explicit LoneStream (juce::int64 seed = 7) { stream.setSeed (seed); }

    void set (const char* id, float value) { values[parameterIndex (id)] = value; }

    void noteOn (float velocity = 1.0f)
    {
        stream.noteOn (velocity, VoiceParameters::modEnvelopeOf (values),
                       VoiceParameters::volEnvelopeOf (values));
    }

    // A held note at the fastest rate, rendered until bubbles sound.
    void startBubbling()
    {
        set ("rate", 0.002f);
        noteOn();
        render (4410);
    }

    void render (int numSamples)
    {
        left.assign ((size_t) numSamples, 0.0f);
        right.assign ((size_t) numSamples, 0.0f);
        stream.render (left.data(), right.data(), numSamples, VoiceParameters::snapshotOf (values));
    }

    VoiceStream stream;
    VoiceParameters::Values values = VoiceParameters::defaults();
    std::vector<float> left, right;
};
} // namespace

TEST (VoiceStream, NoteOnCutsRingingBubblesAndTakesTheEnvelopesItIsGiven)
{
    LoneStream s;
    s.startBubbling();
    ASSERT_TRUE (s.stream.getBubbles().anyActive());
    EXPECT_FLOAT_EQ (s.stream.getVolEnvelope().getParameters().attack, 0.01f);

    s.set ("volAttack", 2.0f);
    s.noteOn();
    EXPECT_FALSE (s.stream.getBubbles().anyActive());
    EXPECT_FLOAT_EQ (s.stream.getVolEnvelope().getParameters().attack, 2.0f);
}

TEST (VoiceStream, MaxBlorbsOneNeverSoundsTwoBubbles)
{
    LoneStream s;
    s.set ("maxBlorbs", 1.0f);
    s.set ("rate", 0.002f);
    s.set ("radius", 0.001f);
    s.noteOn();

    auto starts = 0;
    auto previous = 0;

    for (int i = 0; i < 44100; ++i)
    {
        s.render (1);
        const auto active = s.stream.getBubbles().countActive();
        EXPECT_LE (active, 1);
        starts += active > previous ? 1 : 0;
        previous = active;
    }

    EXPECT_GT (starts, 50) << "a new bubble follows each that ends";
}

TEST (VoiceStream, SoundsFromNoteOnUntilItsReleaseAndLastBubbleEnd)
{
    LoneStream s;
    EXPECT_FALSE (s.stream.isSounding());

    s.set ("volRelease", 0.001f);
    s.startBubbling();
    s.stream.noteOff (true);
    EXPECT_TRUE (s.stream.isSounding()) << "the release still sounds";

    auto ringingPastTheRelease = false;

    for (int i = 0; i < 11 * 44100 && s.stream.isSounding(); ++i)
    {
        ringingPastTheRelease = ringingPastTheRelease || ! s.stream.getVolEnvelope().isActive();
        s.render (1);
    }

    EXPECT_TRUE (ringingPastTheRelease) << "bubbles ring on after the envelope ends";
    EXPECT_FALSE (s.stream.isSounding());
    EXPECT_FALSE (s.stream.getBubbles().anyActive());
    EXPECT_FALSE (s.stream.getVolEnvelope().isActive());
}
