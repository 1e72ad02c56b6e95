#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The one sound every voice plays, on every note and channel.
class BlorbsSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;
};
