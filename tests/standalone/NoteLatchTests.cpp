#include "standalone/NoteLatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (NoteLatch, PanicReleasesEveryChannel)
{
    std::vector<juce::MidiMessage> sent;
    NoteLatch latch ([&sent] (const juce::MidiMessage& m) { sent.push_back (m); });
    latch.setHold (true);

    for (auto channel = 1; channel <= 16; ++channel)
    {
        latch.keyDown (channel, 60, 0.8f);
        latch.keyUp (channel, 60);
    }

    sent.clear();
    latch.panic();

    for (auto channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto has = [&] (auto&& test)
        {
            return std::any_of (sent.begin(), sent.end(),
                                [&] (const auto& m) { return m.getChannel() == channel && test (m); });
        };
        EXPECT_TRUE (has ([] (const auto& m) { return m.isNoteOff() && m.getNoteNumber() == 60; }));
        EXPECT_TRUE (has ([] (const auto& m) { return m.isAllNotesOff(); }));
        EXPECT_TRUE (has ([] (const auto& m) { return m.isAllSoundOff(); }));
    }
}

TEST (NoteLatch, HoldOffReleasesTheLatchedNotesButNotTheKeysStillDown)
{
    std::vector<juce::MidiMessage> sent;
    NoteLatch latch ([&sent] (const juce::MidiMessage& m) { sent.push_back (m); });
    const auto offs = [&sent] (int note)
    {
        return std::count_if (sent.begin(), sent.end(),
                              [note] (const auto& m) { return m.isNoteOff() && m.getNoteNumber() == note; });
    };

    latch.setHold (true);
    latch.keyDown (1, 60, 0.8f);
    latch.keyUp (1, 60);         // latched
    latch.keyDown (1, 64, 0.8f); // still held down
    latch.setHold (false);
    EXPECT_EQ (offs (60), 1);
    EXPECT_EQ (offs (64), 0);

    latch.keyUp (1, 64);
    EXPECT_EQ (offs (64), 1);
}
