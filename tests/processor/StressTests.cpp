#include "editor/BlorbsAudioProcessorEditor.h"
#include "parameters/StateBlock.h"
#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

// An audio thread renders without pause while this, the message thread, restores states, moves
// parameters and opens and closes editors. Under ThreadSanitizer (scripts/tsan) it shows the races.
TEST (Stress, AudioThreadWhileTheMessageThreadRestoresMovesAndEdits)
{
    BlorbsAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    std::vector<juce::MemoryBlock> states (3);

    for (size_t i = 0; i < states.size(); ++i)
    {
        BlorbsAudioProcessor other;

        for (auto* param : other.getParameters())
            param->setValueNotifyingHost (
                std::fmod (0.31f * (float) (i + 1) + 0.07f * (float) param->getParameterIndex(), 1.0f));

        other.getStateInformation (states[i]);
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int b = 0; running; ++b)
            {
                midi.clear();

                if (b % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (b / 40) % 12, 0.8f), 0);

                if (b % 40 == 20)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b / 40) % 12), 10);

                p.processBlock (buffer, midi);

                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (0, i)))
                        finite = false;

                ++blocks;
            }
        });

    // A fixed number of rounds: the same work on a fast machine and a slow one.
    for (int round = 0; round < 200; ++round)
    {
        const auto& state = states[(size_t) round % states.size()];
        p.setStateInformation (state.getData(), (int) state.getSize());

        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (std::fmod (0.013f * (float) round, 1.0f));

        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        BlorbsAudioProcessor reader;
        ASSERT_TRUE (StateBlock::read (reader.parameters, saved.getData(), (int) saved.getSize()))
            << "a state saved mid-render reads back";
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
}
