#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>
#include <functional>

// Hold for the on-screen keyboard: while it is on, a released key's note keeps sounding until hold
// is switched off; panic ends every note. Everything it plays goes out through one MIDI sink.
class NoteLatch
{
public:
    using Sink = std::function<void (const juce::MidiMessage&)>;

    explicit NoteLatch (Sink sinkToUse)
        : sink (std::move (sinkToUse))
    {
    }

    void keyDown (int channel, int note, float velocity);
    void keyUp (int channel, int note);

    void setHold (bool shouldHold);
    bool isHolding() const noexcept { return hold; }

    // Note-offs for every note it started, then all-notes-off and all-sound-off on every channel.
    void panic();

    bool isSounding (int channel, int note) const noexcept { return sounding.test (slot (channel, note)); }

private:
    static size_t slot (int channel, int note) noexcept
    {
        return (size_t) (juce::jlimit (1, 16, channel) - 1) * 128 + (size_t) juce::jlimit (0, 127, note);
    }

    void release (size_t index);

    Sink sink;
    bool hold = false;
    std::bitset<16 * 128> down, sounding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteLatch)
};
