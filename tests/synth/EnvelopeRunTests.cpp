// The envelopes worked over runs, level for level against the framework's envelope a sample at a time.
#include "synth/EnvelopeRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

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

            while (sample < (int) (rate * 14.0))
            {
                if (next < 4 && sample == events[next].first)
                {
                    if (events[next].second)
                    {
                        reference.setParameters (p);
                        reference.noteOn();
                        run.noteOn ({ p.attack, p.decay, p.sustain, p.release });
                    }
                    else
                    {
                        reference.noteOff();
                        run.noteOff();
                    }

                    ++next;
                }

                auto n = 1 + lengths.nextInt (256);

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
