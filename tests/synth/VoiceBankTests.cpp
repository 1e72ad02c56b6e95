// The plain voice bank against the plug-in's framework synthesiser: the same MIDI in the same blocks
// gives the same samples to the bit, whatever the caller's floating-point mode.
#include "parameters/FactoryPreset.h"
#include "processor/BlorbsAudioProcessor.h"
#include "synth/VoiceBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
struct TimedEvent
{
    // Counted from the start of the whole take; the two players turn it into an offset within a
    // block.
    int64_t sample;
    uint8_t bytes[3];
};

// Channels are given as 1 to 16 but stored from 0 in the low half of the status byte: on (1) is
// 0x90 and cc (2) is 0xb1.
uint8_t on (int channel) { return (uint8_t) (0x90 + channel - 1); }
uint8_t off (int channel) { return (uint8_t) (0x80 + channel - 1); }
uint8_t cc (int channel) { return (uint8_t) (0xb0 + channel - 1); }

// Chords past eight voices, retriggered notes, two channels, both pedals, all-notes-off and
// all-sound-off, a note-on of velocity 0, messages a voice ignores, and events closer together than
// the smallest part of a block.
std::vector<TimedEvent> busyScore (int rate)
{
    std::vector<TimedEvent> score;
    // Times scale with the rate and are cut to whole samples, while the small offsets added to
    // them stay in samples at any rate.
    const auto at = [rate] (double seconds) { return (int64_t) (seconds * rate); };

    // Twelve notes from 48 to 81 at velocities 40 to 117, 20 ms apart. The ninth finds all eight
    // voices in use.
    for (int k = 0; k < 12; ++k)
        score.push_back ({ at (0.02 * k) + k, { on (1), (uint8_t) (48 + 3 * k), (uint8_t) (40 + 7 * k) } });

    score.push_back ({ at (0.3), { on (1), 48, 127 } });
    score.push_back ({ at (0.3) + 5, { on (1), 51, 90 } });
    // Let go two samples before the sustain pedal goes down, so the pedal must not hold it.
    score.push_back ({ at (0.3) + 31, { off (1), 54, 0 } });
    score.push_back ({ at (0.3) + 33, { cc (1), 0x40, 127 } });
    score.push_back ({ at (0.31), { on (1), 55, 100 } });
    // Under the pedal, this note-off must leave the note sounding until the pedal comes up at 0.5
    // s.
    score.push_back ({ at (0.33), { off (1), 55, 0 } });
    score.push_back ({ at (0.35), { off (1), 48, 0 } });
    score.push_back ({ at (0.35), { on (2), 60, 100 } });
    // Counts as a note-off, here for a note that is not sounding on that channel.
    score.push_back ({ at (0.36), { on (2), 62, 0 } });
    // A pitch wheel move, then a program change and a volume controller. The program change has
    // one data byte, so its third byte is padding.
    score.push_back ({ at (0.37), { 0xe1, 0x00, 0x70 } });
    score.push_back ({ at (0.38), { 0xc1, 0x05, 0x00 } });
    score.push_back ({ at (0.39), { cc (2), 0x07, 20 } });
    // Controller 66 is the sostenuto pedal, which keeps only the notes that are down when it is
    // pressed. Note 60 is, so its note-off at 0.45 s waits for the pedal's release at 0.55 s.
    score.push_back ({ at (0.4), { cc (2), 0x42, 127 } });
    score.push_back ({ at (0.45), { off (2), 60, 0 } });
    score.push_back ({ at (0.5), { cc (1), 0x40, 0 } });
    score.push_back ({ at (0.55), { cc (2), 0x42, 0 } });
    score.push_back ({ at (0.6), { on (3), 70, 64 } });
    score.push_back ({ at (0.6) + 1, { on (3), 71, 64 } });
    // Controller 123 lets the channel's notes go with their release, while 120, used below on
    // channel 4, cuts the sound off.
    score.push_back ({ at (0.7), { cc (3), 123, 0 } });
    score.push_back ({ at (0.8), { on (4), 40, 100 } });
    score.push_back ({ at (0.9), { cc (4), 120, 0 } });
    score.push_back ({ at (1.0), { on (1), 30, 110 } });
    score.push_back ({ at (1.2), { off (1), 30, 0 } });

    // Notes 20 samples apart: the second is taken where the part starts, the third splits the block.
    score.push_back ({ at (1.3), { on (5), 66, 100 } });
    score.push_back ({ at (1.3) + 20, { on (5), 67, 100 } });
    score.push_back ({ at (1.3) + 45, { on (5), 68, 100 } });

    // A held note struck again.
    score.push_back ({ at (1.4), { on (5), 66, 30 } });

    // Under the pedal: notes struck and let go, more than the voices, so a steal finds released,
    // sustained and held voices side by side.
    score.push_back ({ at (1.5), { cc (6), 0x40, 100 } });

    // Notes fall from 80 to 71. Those with k at 2, 5 and 8 stay held, and the others are let go
    // 199 samples after they start, before the next one is struck.
    for (int k = 0; k < 10; ++k)
    {
        score.push_back ({ at (1.5 + 0.01 * k) + 1, { on (6), (uint8_t) (80 - k), 90 } });

        if (k % 3 != 2)
            score.push_back ({ at (1.5 + 0.01 * k) + 200, { off (6), (uint8_t) (80 - k), 0 } });
    }

    score.push_back ({ at (1.7), { on (7), 20, 90 } });
    score.push_back ({ at (1.7) + 100, { off (7), 20, 0 } });
    score.push_back ({ at (1.72), { on (7), 21, 90 } });
    score.push_back ({ at (1.75), { off (7), 21, 0 } });
    score.push_back ({ at (1.8), { cc (6), 0x40, 0 } });
    // The players walk the score forwards once, so it has to be in time order. The sort must be
    // stable: at 0.35 s the note-off for 48 and the note-on for 60 share a sample and keep the
    // order they were added in.
    std::stable_sort (score.begin(), score.end(),
                      [] (const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
    return score;
}

// Blocks of many sizes, one of them empty.
std::vector<int> blockSizes (int64_t total)
{
    // 1024 is more than the 512 samples announced to the processor, and 0 and 1 are the smallest
    // blocks a host could send.
    const int pattern[] = { 512, 64, 1, 100, 37, 0, 256, 1024, 13, 480 };
    std::vector<int> sizes;

    // An empty block does not move the position on, but k still advances, so the loop cannot stick
    // at the 0. The last block is trimmed to end exactly at the total.
    for (int64_t done = 0, k = 0; done < total; ++k)
    {
        const auto n = (int) std::min<int64_t> (pattern[k % 10], total - done);
        sizes.push_back (n);
        done += n;
    }

    return sizes;
}

// Reads the parameters' plain values in table order, since the bank takes them by position rather
// than by name.
VoiceSettings::Values valuesOf (BlorbsAudioProcessor& p)
{
    VoiceSettings::Values values {};

    for (size_t i = 0; i < parameterTable.size(); ++i)
        values[i] = p.parameters.getRawParameterValue (parameterTable[i].id)->load();

    return values;
}

// A channel that was not rendered is stored as zeros, so both vectors hold one value a sample
// whatever the layout.
struct Take
{
    std::vector<float> left, right;
};

Take viaFramework (const FactoryPreset* preset, int rate, int channels, const std::vector<TimedEvent>& score,
                   int64_t total, int64_t rateChangeAt)
{
    BlorbsAudioProcessor p;

    // The layout has to be changed before the processor is prepared. With 0 channels it stays as
    // it is, and only the buffer has none.
    if (channels == 1)
    {
        auto layout = p.getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        p.setBusesLayout (layout);
    }

    if (preset != nullptr)
        preset->applyTo (p.parameters);

    // The same seed as the bank's; with another one the two takes would differ from the first
    // random draw.
    p.setRandomSeed (99);
    p.prepareToPlay (rate, 512);
    Take take;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t start = 0;
    size_t next = 0;

    for (const auto n : blockSizes (total))
    {
        // The new rate applies from the start of the block that contains the given sample, as it
        // does for the bank. A value of -1 is never reached, because the position starts at 0.
        if (start <= rateChangeAt && rateChangeAt < start + std::max (n, 1))
            p.prepareToPlay (rate * 2, 512);

        midi.clear();

        // An empty block counts as one sample long, so it takes the events at its own position
        // with an offset of 0. The next block starts at the same position and does not see them
        // again.
        for (; next < score.size() && score[next].sample < start + std::max (n, 1); ++next)
            midi.addEvent (score[next].bytes, 3, (int) (score[next].sample - start));

        // Neither clears nor keeps the contents, so samples of the previous block may still be
        // there when the processor gets it.
        buffer.setSize (channels, n, false, false, true);
        p.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            take.left.push_back (channels > 0 ? buffer.getSample (0, i) : 0.0f);
            take.right.push_back (channels > 1 ? buffer.getSample (1, i) : 0.0f);
        }

        start += n;
    }

    return take;
}

Take viaBank (const FactoryPreset* preset, int rate, int channels, const std::vector<TimedEvent>& score,
              int64_t total, int64_t rateChangeAt)
{
    // Supplies parameter values only; no sound is rendered through it.
    BlorbsAudioProcessor tree;

    if (preset != nullptr)
        preset->applyTo (tree.parameters);

    // Read once, as no parameter moves during a take.
    const auto values = valuesOf (tree);
    VoiceBank bank;
    bank.setSeed (99);
    bank.setSampleRate (rate);
    Take take;
    std::vector<MidiEvent> events;
    std::vector<float> left, right;
    int64_t start = 0;
    size_t next = 0;

    for (const auto n : blockSizes (total))
    {
        if (start <= rateChangeAt && rateChangeAt < start + std::max (n, 1))
            bank.setSampleRate (rate * 2);

        events.clear();

        for (; next < score.size() && score[next].sample < start + std::max (n, 1); ++next)
        {
            MidiEvent e;
            e.sample = (int) (score[next].sample - start);
            std::memcpy (e.bytes, score[next].bytes, 3);
            events.push_back (e);
        }

        // Filled with ones, so a bank that added to its output, or skipped a stretch of it, would
        // not match.
        left.assign ((size_t) n, 1.0f);
        right.assign ((size_t) n, 1.0f);
        // A missing channel is passed as null. The call is made for empty blocks too, since they
        // can carry events.
        bank.render (channels > 0 ? left.data() : nullptr, channels > 1 ? right.data() : nullptr, n,
                     events.data(), (int) events.size(), values);

        for (int i = 0; i < n; ++i)
        {
            take.left.push_back (channels > 0 ? left[(size_t) i] : 0.0f);
            take.right.push_back (channels > 1 ? right[(size_t) i] : 0.0f);
        }

        start += n;
    }

    return take;
}

void expectSameBits (const Take& a, const Take& b)
{
    ASSERT_EQ (a.left.size(), b.left.size());

    for (size_t i = 0; i < a.left.size(); ++i)
    {
        // Compares the bytes, because == would let 0 and -0 pass as the same and would reject two
        // identical NaNs.
        ASSERT_EQ (std::memcmp (&a.left[i], &b.left[i], sizeof (float)), 0) << "left, sample " << i;
        ASSERT_EQ (std::memcmp (&a.right[i], &b.right[i], sizeof (float)), 0) << "right, sample " << i;
    }
}

// The left channel is enough here: it is the one that a mono take fills, and it holds zeros when
// there are no channels.
bool isSilent (const Take& t)
{
    return std::all_of (t.left.begin(), t.left.end(), [] (float s) { return s == 0.0f; });
}

// Flush-to-zero and denormals-are-zero, on or off, for the scope (x86's MXCSR).
struct FloatingPointMode
{
#if defined(__SSE__) || defined(_M_X64)
    explicit FloatingPointMode (bool flush)
        : saved (_mm_getcsr())
    {
        // Changes only the two mode bits, 0x8000 for flush-to-zero and 0x0040 for
        // denormals-are-zero, and leaves the rounding and exception bits as the caller had them.
        _mm_setcsr (flush ? (saved | 0x8040u) : (saved & ~0x8040u));
    }
    // Puts the whole register back, so the mode cannot leak into later tests.
    ~FloatingPointMode() { _mm_setcsr (saved); }
    unsigned saved;
#else
    // On other processors the mode stays as it is, so the two takes that use it are rendered alike
    // there.
    explicit FloatingPointMode (bool) {}
#endif
};
} // namespace

TEST (VoiceBank, PlaysTheFrameworkSynthesisersSamplesForTheSameMidi)
{
    const struct
    {
        const char* what;
        const char* preset;
        int rate, channels;
        // The score's last event falls at 1.8 s, so the shortest case, at 2 seconds, still plays
        // it to the end.
        int64_t seconds, rateChangeAt;
    } cases[] = {
        { "defaults, stereo", nullptr, 48000, 2, 3, -1 },
        { "a dense preset, stereo", "heavy-rain", 44100, 2, 2, -1 },
        { "a sparse preset, mono", "dripping-in-a-cave", 22050, 1, 4, -1 },
        { "no channels: events only", nullptr, 48000, 0, 2, -1 },
        { "the rate changes mid-way", "boiling-pot", 32000, 2, 2, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto* preset = c.preset != nullptr ? FactoryBank::find (c.preset) : nullptr;
        // Laid out at the starting rate. When the rate doubles mid-way, the events keep their
        // sample positions and so come twice as fast in seconds.
        const auto score = busyScore (c.rate);
        const auto total = c.seconds * c.rate;
        const auto theirs = viaFramework (preset, c.rate, c.channels, score, total, c.rateChangeAt);
        const auto ours = viaBank (preset, c.rate, c.channels, score, total, c.rateChangeAt);
        // Two silent takes would match without proving anything, so a take must be silent exactly
        // when it has no channels.
        EXPECT_EQ (isSilent (theirs), c.channels == 0);
        expectSameBits (ours, theirs);
    }
}

TEST (VoiceBank, TheSamplesDoNotDependOnTheCallersFloatingPointMode)
{
    // A bubble every two seconds or so: between them the output stage's blocker decays through the
    // subnormal range.
    FactoryPreset sparse;
    // A fixed two-second interval is 44100 samples at this rate. At 0.995 a sample the blocker
    // falls from 1 to the subnormal range in about 17400, so each gap spends a long stretch there.
    sparse.values = { { "rate", 2.0f }, { "rateBW", 0.0f }, { "secondaryEvent", 0.0f } };
    const auto* preset = &sparse;
    // Held for seven of the eight seconds, which leaves room for several such gaps before the
    // release.
    const std::vector<TimedEvent> score { { 0, { 0x90, 60, 20 } }, { 7 * 22050, { 0x80, 60, 0 } } };
    const auto total = (int64_t) 8 * 22050;

    Take flushed, kept;
    {
        // Braces end the mode before the next take begins, so the two cannot overlap.
        FloatingPointMode mode (true);
        flushed = viaBank (preset, 22050, 2, score, total, -1);
    }
    {
        FloatingPointMode mode (false);
        kept = viaBank (preset, 22050, 2, score, total, -1);
    }

    EXPECT_FALSE (isSilent (kept));
    expectSameBits (kept, flushed);
    // The framework's take runs in whatever mode the test's thread already has, which ties both
    // results to the same reference.
    expectSameBits (kept, viaFramework (preset, 22050, 2, score, total, -1));
}

TEST (VoiceBank, StealsTheVoiceTheFrameworkSteals)
{
    // A chord on all eight voices, a script over it, then one more note: whichever voice that note
    // takes is heard from then on.
    const std::vector<int> chord { 60, 64, 67, 72, 48, 76, 55, 62 };
    enum Kind
    {
        release,
        pedalDown,
        pedalUp
    };
    const struct
    {
        const char* what;
        std::vector<std::pair<Kind, int>> script;
        // Each note gets a take of its own, so one steal never changes what the next one finds.
        std::vector<int> newNotes;
    } cases[] = {
        { "all held", {}, { 50, 61, 90, 30 } },
        { "a held note struck again", {}, { 64, 48, 76 } },
        { "the oldest released", { { release, 60 } }, { 61 } },
        { "the lowest released", { { release, 48 } }, { 61, 20 } },
        { "the highest released", { { release, 76 } }, { 61, 100 } },
        { "lowest and highest released", { { release, 48 }, { release, 76 } }, { 61, 0, 127 } },
        { "the pedal holds released notes",
          { { pedalDown, 0 }, { release, 64 }, { release, 48 }, { release, 72 } },
          { 61, 64 } },
        { "a released note beside notes the pedal holds",
          { { release, 55 }, { pedalDown, 0 }, { release, 60 }, { release, 67 } },
          { 61, 62 } },
        { "pedal up after releases", { { pedalDown, 0 }, { release, 67 }, { pedalUp, 0 } }, { 61 } },
        { "everything released",
          { { release, 60 },
            { release, 64 },
            { release, 67 },
            { release, 72 },
            { release, 48 },
            { release, 76 },
            { release, 55 },
            { release, 62 } },
          { 61, 10 } },
    };

    for (const auto& c : cases)
    {
        for (const auto note : c.newNotes)
        {
            SCOPED_TRACE (std::string (c.what) + ", then " + std::to_string (note));
            std::vector<TimedEvent> score;
            int64_t t = 0;

            // The time moves on before each event, so the chord lands at samples 64 to 512 and no
            // two events share a sample.
            for (const auto n : chord)
                score.push_back ({ t += 64, { 0x90, (uint8_t) n, 100 } });

            for (const auto& [kind, n] : c.script)
            {
                const uint8_t release[] = { 0x80, (uint8_t) n, 0 }, pedal[] = { 0xb0, 0x40, 127 },
                              up[] = { 0xb0, 0x40, 0 };
                // The array named release hides the enumerator of the same name here, so that one
                // needs its Kind:: prefix. For the pedal kinds the number n is not used.
                const auto* bytes = kind == Kind::release ? release : kind == pedalDown ? pedal : up;
                score.push_back ({ t += 64, { bytes[0], bytes[1], bytes[2] } });
            }

            // Louder than the chord's 100, which helps the new note stand out in the mix.
            score.push_back ({ t += 64, { 0x90, (uint8_t) note, 127 } });
            // Half a second at 48 kHz after the last note. Voices differ in age, envelope and
            // bubbles, so a different choice shows as different samples within it.
            const auto total = t + 24000;
            expectSameBits (viaBank (nullptr, 48000, 2, score, total, -1),
                            viaFramework (nullptr, 48000, 2, score, total, -1));
        }
    }
}
