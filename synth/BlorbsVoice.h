#pragma once

#include "VoiceParameters.h"
#include "VoiceStream.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The framework's voice around one note's bubble stream: it reads the parameter tree (the envelopes
// at note on, a snapshot every block) and hands the stream plain values.
class BlorbsVoice : public juce::SynthesiserVoice
{
public:
    explicit BlorbsVoice (juce::AudioProcessorValueTreeState& parameters);
    ~BlorbsVoice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    // Makes the stream reproducible; a voice is otherwise seeded randomly at construction.
    void setRandomSeed (int64_t seed) noexcept { voiceStream.setSeed (seed); }

    const BubblePool& getBubbles() const noexcept { return voiceStream.getBubbles(); }
    void setSpawnObserver (SpawnObserver observer) noexcept { voiceStream.setSpawnObserver (observer); }
    const EventScheduler& getScheduler() const noexcept { return voiceStream.getScheduler(); }
    double getRenderSampleRate() const noexcept { return voiceStream.getSampleRate(); }
    bool isNoteHeld() const noexcept { return voiceStream.isNoteHeld(); }
    const Envelope& getVolEnvelope() const noexcept { return voiceStream.getVolEnvelope(); }

private:
    VoiceParameters parameters;
    VoiceStream voiceStream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsVoice)
};
