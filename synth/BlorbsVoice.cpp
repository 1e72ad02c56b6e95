#include "BlorbsVoice.h"

#include "BlorbsSound.h"

BlorbsVoice::BlorbsVoice (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    // Streams differ between voices and between runs unless a tool seeds them.
    voiceStream.setSeed (juce::Random().getSeed());
}

BlorbsVoice::~BlorbsVoice() = default;

bool BlorbsVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BlorbsSound*> (sound) != nullptr;
}

void BlorbsVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    voiceStream.noteOn (velocity, parameters.readModEnvelope(), parameters.readVolEnvelope());
}

void BlorbsVoice::stopNote (float, bool allowTailOff)
{
    voiceStream.noteOff (allowTailOff);

    if (! allowTailOff)
        clearCurrentNote();
}

void BlorbsVoice::pitchWheelMoved (int) {}

void BlorbsVoice::controllerMoved (int, int) {}

void BlorbsVoice::setCurrentPlaybackSampleRate (double newRate) { voiceStream.setSampleRate (newRate); }

void BlorbsVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! voiceStream.isSounding())
    {
        clearCurrentNote();
        return;
    }

    const auto numChannels = outputBuffer.getNumChannels();
    voiceStream.render (numChannels > 0 ? outputBuffer.getWritePointer (0) + startSample : nullptr,
                        numChannels > 1 ? outputBuffer.getWritePointer (1) + startSample : nullptr,
                        numSamples, parameters.readSnapshot());
}
