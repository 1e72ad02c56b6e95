#include "NoteLatch.h"

void NoteLatch::keyDown (int channel, int note, float velocity)
{
    const auto index = slot (channel, note);
    down.set (index);
    sounding.set (index);
    sink (juce::MidiMessage::noteOn (channel, note, velocity));
}

void NoteLatch::keyUp (int channel, int note)
{
    const auto index = slot (channel, note);
    down.reset (index);

    if (! hold && sounding.test (index))
        release (index);
}

void NoteLatch::setHold (bool shouldHold)
{
    hold = shouldHold;

    if (! hold)
        for (size_t i = 0; i < sounding.size(); ++i)
            if (sounding.test (i) && ! down.test (i))
                release (i);
}

void NoteLatch::panic()
{
    for (size_t i = 0; i < sounding.size(); ++i)
        if (sounding.test (i))
            release (i);

    down.reset();

    for (auto channel = 1; channel <= 16; ++channel)
    {
        sink (juce::MidiMessage::allNotesOff (channel));
        sink (juce::MidiMessage::allSoundOff (channel));
    }
}

void NoteLatch::release (size_t index)
{
    sounding.reset (index);
    sink (juce::MidiMessage::noteOff ((int) (index / 128) + 1, (int) (index % 128)));
}
