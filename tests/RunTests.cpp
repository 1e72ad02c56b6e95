// The voice's per-sample pieces worked over runs: each against the one-sample form it replaces,
// value for value.
#include "synth/EnvelopeRun.h"
#include "synth/OutputStage.h"

#include <gtest/gtest.h>

// A run is filled in one call and then compared level by level with a juce::ADSR stepped once per
// level. Run lengths vary from 1 to 256, so stage changes fall at the start, middle and end of
// runs. Lengths come from a fixed seed, so a failing sample number comes back on the next run.
TEST (EnvelopeRun, EveryLevelIsTheFrameworkEnvelopesAcrossNoteOnHoldAndRelease)
{
    // Attack, decay, sustain, release in seconds; the rates a sustain of 1 makes zero, a decay too
    // slow to move a level near 1 at 192 kHz, a sustain of 0, the shortest times, and an attack of
    // 1/256 a step at 32768 Hz that passes exactly through its sustain level on the way up.
    const juce::ADSR::Parameters settings[] = {
        { 0.0078125f, 0.2f, 0.5f, 1.0f }, { 0.01f, 0.2f, 1.0f, 1.0f },      { 0.5f, 0.5f, 0.7f, 1.0f },
        { 0.001f, 5.0f, 0.999f, 10.0f },  { 0.001f, 0.001f, 0.0f, 0.001f }, { 2.0f, 0.001f, 0.3f, 0.5f },
        { 0.001f, 0.001f, 1.0f, 0.001f },
    };

    for (const auto rate : { 32768.0, 44100.0, 192000.0 })
    {
        for (const auto& p : settings)
        {
            SCOPED_TRACE (juce::String (p.attack) + " " + juce::String (p.decay) + " "
                          + juce::String (p.sustain) + " " + juce::String (p.release) + " at "
                          + juce::String (rate));
            juce::ADSR reference;
            EnvelopeRun run;
            reference.setSampleRate (rate);
            run.setSampleRate (rate);
            juce::Random lengths (3);
            std::vector<float> levels (300);
            auto sample = 0;

            // Held through its sustain, released, struck again mid-release, released for good.
            const std::pair<int, bool> events[] = { { 0, true },
                                                    { (int) rate, false },
                                                    { (int) (rate * 1.01), true },
                                                    { (int) (rate * 2.5), false } };
            auto next = 0;

            // The last release starts at 2.5 s and the longest one lasts 10 s, so the envelopes
            // fall idle by about 12.5 s. The 14 s leave room for that; a longer release in the
            // settings needs a longer loop, or the final check fails.
            while (sample < (int) (rate * 14.0))
            {
                if (next < 4 && sample == events[next].first)
                {
                    if (events[next].second)
                    {
                        // The reference needs its parameters first, because noteOn picks its
                        // opening stage from rates already worked out. The run takes both in one
                        // call.
                        reference.setParameters (p);
                        reference.noteOn();
                        run.noteOn (p);
                    }
                    else
                    {
                        reference.noteOff();
                        run.noteOff();
                    }

                    ++next;
                }

                auto n = 1 + lengths.nextInt (256);

                // Cuts the run short at the next event. Without this, sample could step over the
                // event's exact position and it would never fire: at 32768 Hz, a run of 200 from
                // sample 32700 becomes 68 and ends on the note-off. The length stays at least 1,
                // since an event due now was handled above.
                if (next < 4)
                    n = std::min (n, events[next].first - sample);

                run.fill (levels.data(), n);

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (levels[(size_t) i], reference.getNextSample()) << "sample " << sample + i;

                ASSERT_EQ (run.isActive(), reference.isActive()) << "sample " << sample + n;
                sample += n;
            }

            EXPECT_FALSE (run.isActive());
        }
    }
}

// Both stages get the same input, one by single samples and the other by runs, and keep their
// state from block to block, so an error in what a run leaves behind shows up in a later block.
TEST (OutputStage, ARunIsEverySampleProcessedInTurn)
{
    juce::Random random (5);
    OutputStage one, many;
    std::vector<float> left (256), right (256), volume (256), outLeft (256, 0.25f), outRight (256, -0.5f);

    for (int block = 0; block < 20; ++block)
    {
        const auto n = 1 + random.nextInt (256);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] =
                random.nextFloat() - 0.5f + (block % 3 == 0 ? 0.3f : 0.0f); // with an offset to block
            right[(size_t) i] = random.nextFloat() - 0.5f;
            volume[(size_t) i] = random.nextFloat();
        }

        // The run adds to its outputs, so the expected values start from what the buffers hold.
        // Their non-zero fill tells adding from overwriting.
        std::vector<float> expectedLeft (outLeft.begin(), outLeft.begin() + n),
            expectedRight (outRight.begin(), outRight.begin() + n);

        for (int i = 0; i < n; ++i)
        {
            const auto y =
                one.process ({ left[(size_t) i], right[(size_t) i] }, 0.8f, 0.6f, volume[(size_t) i]);
            expectedLeft[(size_t) i] += y.left;
            expectedRight[(size_t) i] += y.right;
        }

        // Blocks 1, 5, 9, 13 and 17 pass no right output. The right channel is compared again in
        // the block after each, which only matches if its state moved on meanwhile.
        many.processRun (left.data(), right.data(), volume.data(), 0.8f, 0.6f, outLeft.data(),
                         block % 4 == 1 ? nullptr : outRight.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (outLeft[(size_t) i], expectedLeft[(size_t) i]) << block << " " << i;

            if (block % 4 != 1)
            {
                ASSERT_EQ (outRight[(size_t) i], expectedRight[(size_t) i]) << block << " " << i;
            }
        }

        std::fill (outLeft.begin(), outLeft.end(), 0.25f);
        std::fill (outRight.begin(), outRight.end(), -0.5f);
    }

    EXPECT_EQ (many.dcOutLeft, one.dcOutLeft);
    EXPECT_EQ (many.dcOutRight, one.dcOutRight) << "a missing channel's blocker still runs";
}
