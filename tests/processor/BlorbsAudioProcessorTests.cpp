// The processor as a host plays it: its descriptor, buses, blocks, rates, voices and the stream it plays.
#include "ProcessorHarness.h"
#include "SameBubbles.h"
#include "Scenarios.h"
#include "synth/VoiceParameters.h"

#include <gtest/gtest.h>

namespace
{
// Plays one note on a new harness with the fixed seed 99, so calls with equal arguments can be
// compared sample by sample. The note is delivered in an empty block first, which makes it start
// at sample 0 of the returned audio.
juce::AudioBuffer<float> playNote (int note, juce::uint8 velocity, int numSamples, int channels = 2)
{
    ProcessorHarness h (44100.0, channels, 99);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
    h.render (0, midi);
    return h.renderLong (numSamples);
}

// Compares bits, not values, so 0.0 and -0.0 count as different. The length comes from a alone; b
// must have at least as many samples.
bool identical (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                int channelB)
{
    return std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB),
                        sizeof (float) * (size_t) a.getNumSamples())
           == 0;
}

// Both buffers need two channels, so mono renders go through the overload above.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return identical (a, 0, b, 0) && identical (a, 1, b, 1);
}
} // namespace

TEST (Processor, DescriptorAnswers)
{
    BlorbsAudioProcessor p;
    EXPECT_EQ (p.getName(), "Blorbs");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (Processor, OneProgramWithoutAName)
{
    BlorbsAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);

    // Neither an index outside the single program nor a new name may have any effect.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Boil");
    p.changeProgramName (7, "Simmer");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (auto index : { 0, 7, -1 })
        EXPECT_EQ (p.getProgramName (index), "") << index;
}

TEST (Processor, AcceptsMonoOrStereoOutputWhateverTheInput)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        Set output;
        bool accepted;
    } outputs[] = { { Set::mono(), true },           { Set::stereo(), true },
                    { Set::createLCR(), false },     { Set::quadraphonic(), false },
                    { Set::create5point1(), false }, { Set::disabled(), false } };

    BlorbsAudioProcessor p;

    for (const auto& input : { Set::disabled(), Set::mono(), Set::stereo(), Set::create5point1() })
    {
        for (const auto& [output, accepted] : outputs)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            EXPECT_EQ (p.isBusesLayoutSupported (layout), accepted)
                << input.getDescription() << " -> " << output.getDescription();
        }
    }

    // A layout with no output bus at all is a different case from the disabled bus in the table,
    // and is refused too.
    juce::AudioProcessor::BusesLayout noOutput;
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutput));
}

TEST (Processor, SilentBlockOverwritesWhateverTheHostLeft)
{
    ProcessorHarness h;
    h.buffer.setSize (2, 256);

    // Fills the buffer with a nonzero value first, so a processor that left it untouched or added
    // to it would be caught.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (h.buffer.getWritePointer (ch), 0.75f, 256);

    juce::MidiBuffer none;
    h.processor.processBlock (h.buffer, none);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (h.buffer.findMinMax (ch, 0, 256), juce::Range<float> (0.0f, 0.0f));
}

TEST (Processor, EmptyBlocksStillDeliverMidi)
{
    // The first pair is a block without samples, the second one without channels. There is nothing
    // to render in either, yet a note-on or note-off skipped there would be lost and could leave a
    // note hanging.
    for (const auto& [channels, samples] : { std::pair { 2, 0 }, { 0, 64 } })
    {
        ProcessorHarness h (44100.0, 2);
        // Changed after construction, so the processor was prepared for stereo and then receives a
        // buffer of another width.
        h.numChannels = channels;

        h.noteOn (60, 1.0f, samples);
        EXPECT_EQ (h.activeVoices(), 1) << channels << " channels, " << samples << " samples";
        EXPECT_TRUE (h.voice (0).isNoteHeld());

        h.noteOff (60, samples);
        EXPECT_FALSE (h.voice (0).isNoteHeld());
    }
}

TEST (Processor, EventsOutsideTheBlock)
{
    ProcessorHarness h;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), -5);
    h.render (64, midi);
    EXPECT_EQ (h.activeVoices(), 0) << "a negative position is skipped";

    h.noteOn (60, 1.0f, 64);
    midi.clear();
    // In a block of 64 samples the last valid position is 63, so 64 is the first one past it. The
    // note is released but its voice stays active, as the release phase still has to play out.
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 64);
    h.render (64, midi);
    EXPECT_FALSE (h.voice (0).isNoteHeld()) << "an event at the block's end is handled after the block";
    EXPECT_EQ (h.activeVoices(), 1);
}

TEST (Processor, VoicesRunAt44100UntilPrepared)
{
    BlorbsAudioProcessor p;

    for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
        EXPECT_EQ (p.getVoice (i).getRenderSampleRate(), 44100.0);

    p.prepareToPlay (96000.0, 512);

    for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
        EXPECT_EQ (p.getVoice (i).getRenderSampleRate(), 96000.0);
}

TEST (Processor, NinthNoteStealsAVoice)
{
    ProcessorHarness h;

    // Fills the eight voices, so that the next note has no free one to take.
    for (int note = 60; note < 68; ++note)
        h.noteOn (note, 1.0f, 32);

    EXPECT_EQ (h.activeVoices(), 8);
    h.noteOn (70, 1.0f, 32);
    EXPECT_EQ (h.activeVoices(), 8);

    auto found = false;

    for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
        found = found || h.voice (i).getCurrentlyPlayingNote() == 70;

    EXPECT_TRUE (found);
}

TEST (Processor, RateChangeCutsNotesButTheSameRateDoesNot)
{
    ProcessorHarness h (44100.0);
    h.noteOn (60, 1.0f, 4410);
    h.noteOn (64, 1.0f, 4410);
    // Makes sure both notes are sounding, or the count of zero further down would prove nothing.
    ASSERT_EQ (h.activeVoices(), 2);

    // Preparing again at the rate already in force has to leave held notes alone.
    h.processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (h.activeVoices(), 2);
    EXPECT_TRUE (h.voice (0).isNoteHeld());

    h.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (h.activeVoices(), 0);

    for (int i = 0; i < 2; ++i)
    {
        // Key state, bubbles and rate are checked separately: a voice could be released and still
        // ring on with bubbles made for the old rate.
        EXPECT_FALSE (h.voice (i).isNoteHeld());
        EXPECT_FALSE (h.voice (i).getBubbles().anyActive()) << "cut without tail-off";
        EXPECT_EQ (h.voice (i).getRenderSampleRate(), 48000.0);
    }
}

TEST (Processor, RendersAfterReleaseResourcesAtThePreviousRate)
{
    ProcessorHarness h (48000.0);
    // No prepareToPlay follows, so the voices must keep both their rate and their ability to
    // sound.
    h.processor.releaseResources();
    h.noteOn (60, 1.0f, 48000);
    EXPECT_EQ (h.voice (0).getRenderSampleRate(), 48000.0);
    EXPECT_GT (h.buffer.getMagnitude (0, 48000), 0.0f);
}

TEST (Processor, StealsLikeTheFrameworkDoes)
{
    // Oldest unprotected voice first; the lowest and highest held notes are kept; the oldest
    // released voice goes before any held one.
    const struct
    {
        std::vector<int> held;
        std::vector<int> released;
        int newNote;
        int stolenNote;
    } cases[] = {
        { { 60, 61, 62, 63, 64, 65, 66, 67 }, {}, 70, 61 },
        { { 67, 66, 65, 64, 63, 62, 61, 60 }, {}, 70, 66 },
        { { 60, 61, 62, 63, 64, 65, 66, 67 }, { 64 }, 70, 64 },
        { { 60, 61, 62, 63, 64, 65, 66, 67 }, { 66, 62 }, 70, 62 },
    };

    // In the first case 60 is the oldest but also the lowest held note, so 61 goes; in the second
    // 67 is the oldest and the highest, so 66 goes. In the last case 66 is released before 62, yet
    // 62 is taken because its note started earlier: age counts from the note-on, not from the
    // release.
    for (const auto& c : cases)
    {
        ProcessorHarness h;

        for (const auto note : c.held)
            h.noteOn (note, 1.0f, 64);

        for (const auto note : c.released)
            h.noteOff (note, 64);

        // Recorded after the releases and before the new note. Released voices still report their
        // note here because they are in their release phase, which is how a stolen one can be
        // named.
        std::vector<int> before;

        for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
            before.push_back (h.voice (i).getCurrentlyPlayingNote());

        h.noteOn (c.newNote, 1.0f, 64);
        // Stays -1 if no voice switched to the new note, which matches none of the expected notes.
        auto stolen = -1;

        for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
            if (h.voice (i).getCurrentlyPlayingNote() == c.newNote && before[(size_t) i] != c.newNote)
                stolen = before[(size_t) i];

        EXPECT_EQ (stolen, c.stolenNote) << c.newNote;
        EXPECT_EQ (h.activeVoices(), 8);
    }
}

TEST (Processor, AChordGivesEachVoiceTheStreamOfItsOwnSeed)
{
    // Eight notes at once after setRandomSeed (s): voice i plays as a lone stream seeded s + i.
    constexpr juce::int64 seed = 99;
    ProcessorHarness h (44100.0, 2, seed);
    h.set ("rate", 0.002f);
    juce::MidiBuffer chord;

    for (int note = 60; note < 68; ++note)
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

    // This block and the 20 that follow make 21, the number the lone stream renders below; the two
    // would drift apart with any other count.
    h.render (512, chord);

    for (int block = 0; block < 20; ++block)
        h.render (512);

    for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
    {
        SCOPED_TRACE (i);
        // The tree's values, not the table's: the framework hands a default back through its normalised
        // range, a few of them a last digit away.
        VoiceParameters::Values values {};

        for (const auto& entry : parameterTable)
            values[parameterIndex (entry.id)] = h.get (entry.id);

        // Repeats by hand what a voice goes through: seed, sample rate, note-on, then blocks of
        // the same length with the same values. With the seed 99, voice 3 is matched by a stream
        // seeded 102. The audio is not compared; the bubbles left at the end are.
        VoiceStream lone;
        lone.setSeed (seed + i);
        lone.setSampleRate (44100.0);
        lone.noteOn (1.0f, VoiceParameters::modEnvelopeOf (values), VoiceParameters::volEnvelopeOf (values));
        std::vector<float> left (512), right (512);

        for (int block = 0; block < 21; ++block)
            lone.render (left.data(), right.data(), 512, VoiceParameters::snapshotOf (values));

        // Two empty sets would also be equal, so there must be bubbles to compare.
        EXPECT_GT (lone.getBubbles().countActive(), 0);
        EXPECT_TRUE (sameBubbles (h.voice (i).getBubbles(), lone.getBubbles()));
    }
}

TEST (Stream, SeededRendersRepeatBitForBit)
{
    const auto first = playNote (60, 100, 3 * 44100);
    EXPECT_GT (first.getMagnitude (0, first.getNumSamples()), 0.001f);
    EXPECT_TRUE (identical (first, playNote (60, 100, 3 * 44100)));
    EXPECT_TRUE (identical (first, playNote (72, 100, 3 * 44100))) << "the note number does not matter";
}

TEST (Stream, VelocityScalesTheOutputLinearly)
{
    const auto soft = playNote (60, 40, 2 * 44100);
    const auto loud = playNote (60, 80, 2 * 44100);
    ASSERT_GT (soft.getMagnitude (0, soft.getNumSamples()), 0.0f);

    // Velocity 80 is twice 40, and doubling a binary float is exact, so the samples are compared
    // without a tolerance. A gain curve that was not linear would fail here.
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
    // Shows that left and right differ in this render; otherwise the check above could not tell
    // which of them mono received.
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

    // 180 * 48000 / 512 is exactly 16875 blocks.
    for (int block = 0; block < 180 * 48000 / 512; ++block) // three minutes
    {
        const auto& out = h.render (512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto s = out.getSample (ch, i);
                // Must come before the peak is updated: std::max (peak, NaN) returns peak, so a
                // NaN would vanish from the maximum unnoticed.
                ASSERT_TRUE (std::isfinite (s)) << block;
                peak = std::max (peak, std::abs (s));
            }

        // Follows the first voice only, and the limits below are per voice, not for the eight
        // together.
        mostBubbles = std::max (mostBubbles, h.voice (0).getBubbles().countActive());
    }

    EXPECT_GT (mostBubbles, 100) << "close to the cap";
    EXPECT_LE (mostBubbles, 128);
    // Every bubble starts below 10 * 0.02^1.5 * 500; the blocker at most doubles a step.
    const auto bound = 2.0f * 8 * 128 * 14.15f * 0.5f;
    // The upper bound works out at about 14490, far above normal output, so it catches a runaway
    // filter or sum and not a level that is merely loud. The lower one rules out near silence.
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, bound);
}

TEST (Processor, EveryVoiceSoundsFromItsEventsSampleWhereverTheBlockSplits)
{
    // Notes in the middle of blocks, where the synthesiser renders each voice in spans that start
    // inside the buffer, against the same notes with a block boundary at each: the same samples.
    const auto play = [] (std::initializer_list<int> blocks)
    {
        ProcessorHarness h (44100.0, 2, 3);
        h.set ("rate", 0.002f);
        juce::AudioBuffer<float> all (2, 2048);
        auto start = 0;

        for (const auto n : blocks)
        {
            juce::MidiBuffer midi;

            // Positions count from the start of the whole render. The range is half-open, so a
            // note on a boundary belongs to the later block alone: with blocks of 100 and 200, the
            // note at 100 arrives at offset 0 of the second.
            for (const auto& [note, at] : { std::pair { 60, 100 }, std::pair { 64, 300 } })
                if (at >= start && at < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), at - start);

            const auto& out = h.render (n, midi);

            // The block lengths passed in must add up to 2048, the size of the buffer, for the
            // copies to fill it exactly.
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, start, out, ch, 0, n);

            start += n;
        }

        return all;
    };

    // The first call puts both notes inside one block, at offsets 100 and 300. The second ends
    // blocks at 100 and 300, so each note falls on offset 0, and 212 brings the total back to 512.
    const auto split = play ({ 512, 512, 512, 512 });
    const auto aligned = play ({ 100, 200, 212, 512, 512, 512 });
    // Requires sound after the first note, so that the final comparison is not between two silent
    // buffers.
    ASSERT_GT (split.getMagnitude (100, 1948), 0.0f);
    EXPECT_EQ (split.getMagnitude (0, 100), 0.0f) << "nothing before the first note";
    EXPECT_TRUE (identical (split, aligned));
}
