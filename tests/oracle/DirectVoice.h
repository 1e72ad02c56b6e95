#pragma once

#include "DirectBubblePool.h"
#include "synth/EventScheduler.h"
#include "synth/OutputStage.h"
#include "synth/VoiceParameters.h"

// The voice written the straightforward way, one sample at a time with the direct bubble pool:
// the oracle the real voice's event sequence and output are held against.
class DirectVoice
{
public:
    explicit DirectVoice (juce::AudioProcessorValueTreeState& parameters);

    void setSampleRate (double newRate);
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }
    void startNote (float velocity);
    void stopNote (bool allowTailOff);
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    DirectBubblePool bubbles;

private:
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    bool noteHeld = false;
    EventScheduler scheduler;
    OutputStage output;
    juce::ADSR modEnvelope, volEnvelope;
    juce::Random random;
    VoiceParameters parameters;
};
