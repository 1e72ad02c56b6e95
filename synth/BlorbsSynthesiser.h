#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with its own voice-stealing rules, chosen without touching the heap:
// JUCE 7's version empties and refills a heap array on every steal, on the audio thread.
class BlorbsSynthesiser : public juce::Synthesiser
{
protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
};
