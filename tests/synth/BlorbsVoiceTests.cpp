// The framework's voice around one note's stream: the sound it plays, the rates it takes, when it hands
// itself back to the synthesiser and when it reads the tree. The stream itself: VoiceStreamTests.
#include "ProcessorHarness.h"
#include "SameBubbles.h"
#include "synth/BlorbsSound.h"

#include <gtest/gtest.h>

namespace
{
// A voice driven directly, outside a synthesiser, on the processor's parameters.
struct LoneVoice
{
    // Two voices built with the default seed draw the same random numbers for the same calls,
    // which lets a test compare one with another.
    explicit LoneVoice (juce::int64 seed = 7) { voice.setRandomSeed (seed); }

    // A held note at the fastest rate, rendered until bubbles sound.
    void startBubbling()
    {
        // The host's value is normalised, so 0 is the low end of the range. The rate is an
        // interval between bubbles, so its low end is the fastest.
        processor.parameters.getParameter ("rate")->setValueNotifyingHost (0.0f);
        voice.startNote (60, 1.0f, &sound, 8192);
        render (4410);
    }

    // The voice adds to what the buffer holds, so clearing it first makes the returned samples the
    // voice's own.
    juce::AudioBuffer<float> render (int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();
        voice.renderNextBlock (buffer, 0, numSamples);
        return buffer;
    }

    // Declared before the voice, whose constructor takes its parameters. Members are destroyed in
    // reverse, so the voice also goes first.
    BlorbsAudioProcessor processor;
    BlorbsSound sound;
    BlorbsVoice voice { processor.parameters };
};

} // namespace

TEST (Voice, PlaysOnlyBlorbsSound)
{
    LoneVoice v;
    EXPECT_TRUE (v.voice.canPlaySound (&v.sound));

    struct OtherSound : juce::SynthesiserSound
    {
        // Accepts all notes and channels, so a refusal can only come from the type of the sound.
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    } other;

    EXPECT_FALSE (v.voice.canPlaySound (&other));
    EXPECT_TRUE (v.sound.appliesToNote (0) && v.sound.appliesToNote (127) && v.sound.appliesToChannel (16));
}

TEST (Voice, NeverStartedAddsNothing)
{
    LoneVoice v;
    juce::AudioBuffer<float> buffer (2, 4096);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 4096);

    for (int i = 0; i < 10; ++i)
        v.voice.renderNextBlock (buffer, 0, 4096);

    // A minimum and a maximum of exactly 0.25 leave no room for one changed sample; starting from
    // silence would not show a voice that clears the buffer.
    EXPECT_EQ (buffer.findMinMax (0, 0, 4096), juce::Range<float> (0.25f, 0.25f));
    EXPECT_EQ (v.voice.getScheduler().spawnPhase, 0.0f) << "a free voice does not step";
}

TEST (Voice, IgnoresRatesThatAreNotPositive)
{
    LoneVoice v;

    // The rows run in order on one voice: 0 and -1 leave the starting 44100, 96000 is taken, and
    // the last 0 must keep 96000 rather than go back to 44100.
    for (const auto& [rate, expected] :
         { std::pair { 0.0, 44100.0 }, { -1.0, 44100.0 }, { 96000.0, 96000.0 }, { 0.0, 96000.0 } })
    {
        v.voice.setCurrentPlaybackSampleRate (rate);
        EXPECT_EQ (v.voice.getRenderSampleRate(), expected);
    }
}

TEST (Voice, ReleaseKeepsSpawningUntilTheEnvelopeEndsThenFreesAtTheFirstSilentCall)
{
    ProcessorHarness h;
    h.set ("rate", 0.01f);
    h.set ("volRelease", 0.05f);
    h.noteOn (60, 1.0f, 4410);
    ASSERT_TRUE (h.voice (0).getBubbles().anyActive());

    h.noteOff (60, 1);
    auto spawnedInRelease = false;
    auto previousActive = h.voice (0).getBubbles().countActive();
    auto silentCallsWhileBusy = 0;

    for (int i = 0; i < 44100 && h.voice (0).isVoiceActive(); ++i)
    {
        const auto& v = h.voice (0);
        // Read before the render below, since it is that call which has to notice the silence. A
        // voice counts as silent once the note is let go, the pool is empty and the envelope has
        // ended.
        const auto wasSilent =
            ! v.isNoteHeld() && ! v.getBubbles().anyActive() && ! v.getVolEnvelope().isActive();
        // One sample a call, so that the freeing can be pinned to a single call.
        h.render (1);

        if (wasSilent)
        {
            ++silentCallsWhileBusy;
            EXPECT_FALSE (v.isVoiceActive()) << "freed by the first call that finds it silent";
            EXPECT_EQ (h.buffer.getSample (0, 0), 0.0f);
        }

        const auto active = v.getBubbles().countActive();
        // Only a spawn raises the count. A spawn in the same sample as a bubble's end leaves it
        // level and is missed, which does no harm when one sighting is enough.
        spawnedInRelease = spawnedInRelease || (v.getVolEnvelope().isActive() && active > previousActive);
        previousActive = active;
    }

    EXPECT_TRUE (spawnedInRelease);
    EXPECT_EQ (silentCallsWhileBusy, 1);
    EXPECT_FALSE (h.voice (0).isVoiceActive());
}

TEST (Voice, StopWithoutTailOffCutsBubblesButTheEnvelopeReleases)
{
    LoneVoice v;
    v.startBubbling();
    ASSERT_TRUE (v.voice.getBubbles().anyActive());

    v.voice.stopNote (0.0f, false);
    EXPECT_FALSE (v.voice.getBubbles().anyActive());
    EXPECT_FALSE (v.voice.isNoteHeld());
    EXPECT_TRUE (v.voice.getVolEnvelope().isActive());

    // The pool was just emptied, so a bubble found after these 441 samples must have been spawned
    // after the stop.
    v.render (441);
    EXPECT_TRUE (v.voice.getBubbles().anyActive()) << "the releasing envelope keeps the stream going";
}

TEST (Voice, NoteStartCutsRingingBubblesAndEnvelopeChangesWaitForTheNextNote)
{
    LoneVoice v;
    v.startBubbling();
    ASSERT_TRUE (v.voice.getBubbles().anyActive());

    // Vol attack moved to its longest while the note sounds: the envelope keeps its old shape.
    v.processor.parameters.getParameter ("volAttack")->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (v.voice.getVolEnvelope().getParameters().attack, 0.01f);

    v.voice.startNote (62, 1.0f, &v.sound, 8192);
    EXPECT_FALSE (v.voice.getBubbles().anyActive());
    // The normalised 1 set above is 2 seconds in plain units, picked up by the note start.
    EXPECT_FLOAT_EQ (v.voice.getVolEnvelope().getParameters().attack, 2.0f);
}

TEST (Voice, ZeroChannelBufferStillAdvancesBubblesAndBlocker)
{
    // Both have the default seed, so any difference must come from the channel count.
    LoneVoice withChannels, withoutChannels;

    for (auto* v : { &withChannels, &withoutChannels })
        v->voice.startNote (60, 1.0f, &v->sound, 8192);

    withChannels.render (20000, 2);
    withoutChannels.render (20000, 0);
    EXPECT_TRUE (sameBubbles (withChannels.voice.getBubbles(), withoutChannels.voice.getBubbles()));
    // Two empty pools would also compare equal, so this shows that the comparison had something to
    // compare.
    EXPECT_TRUE (withChannels.voice.getBubbles().anyActive());

    // With the same state, the next samples come out the same.
    EXPECT_EQ (withChannels.render (512).getMagnitude (0, 512),
               withoutChannels.render (512).getMagnitude (0, 512));
}

TEST (Voice, PendingSecondarySurvivesTheVoiceGoingFree)
{
    ProcessorHarness h;
    // These settings free the voice well before the secondary is due. The fixed 0.05 s interval
    // and a probability of 1 arm a delay of up to 0.2 s at each primary, while the release lasts
    // only a millisecond.
    h.set ("radius", 0.00015f);
    h.set ("radiusBW", 0.0f);
    h.set ("rate", 0.05f);
    h.set ("rateBW", 0.0f);
    h.set ("secondaryProb", 1.0f);
    h.set ("secondaryDelay", 0.2f);
    h.set ("volRelease", 0.001f);
    h.noteOn (60, 1.0f, 0);

    const auto& v = h.voice (0);

    // Release as soon as a long secondary delay is armed; both waits bounded, so a voice that never
    // arms one or never frees fails rather than hangs.
    for (int i = 0; i < 10 * 44100 && v.getScheduler().secondaryCountdown < 2000; ++i)
        h.render (1);

    ASSERT_GE (v.getScheduler().secondaryCountdown, 2000);
    h.noteOff (60, 0);

    for (int i = 0; i < 11 * 44100 && v.isVoiceActive(); ++i)
        h.render (1);

    ASSERT_FALSE (v.isVoiceActive());

    const auto frozen = v.getScheduler().secondaryCountdown;
    // The next note renders one sample less than the count, so a count of 1 would leave that wait
    // empty and prove nothing.
    ASSERT_GT (frozen, 1);
    h.render (4096);
    EXPECT_EQ (v.getScheduler().secondaryCountdown, frozen) << "frozen while free";

    // Over a wait of at most 0.2 s, a two-second interval moves the spawn phase by no more than a
    // tenth. That keeps a primary bubble from being taken for the pending one.
    h.set ("rate", 2.0f);
    h.noteOn (62, 1.0f, frozen - 1);
    // The count falls by one a sample and resumes where it stopped, so the single sample rendered
    // next is the one that spawns.
    EXPECT_EQ (v.getScheduler().secondaryCountdown, 1);
    EXPECT_FALSE (v.getBubbles().anyActive());
    h.render (1);
    EXPECT_EQ (v.getScheduler().secondaryCountdown, 0);
    EXPECT_TRUE (v.getBubbles().anyActive()) << "the pending secondary bubble comes with the next note";
}
