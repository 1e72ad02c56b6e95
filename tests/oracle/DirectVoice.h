#pragma once

#include "DirectBubblePool.h"
#include "synth/EventScheduler.h"
#include "synth/OutputStage.h"
#include "synth/VoiceSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The voice's draws with the C library's logf and cosf in every Gaussian, as the engine drew them
// before it had a logarithm and cosine of its own; found for this type ahead of the shared one.
struct LibraryMathsDraws
{
    juce::Random& random;
    float nextFloat() noexcept { return random.nextFloat(); }
};

float nextGaussian (LibraryMathsDraws& draws) noexcept;

// The voice written the straightforward way, one sample at a time with the direct bubble pool:
// the oracle the real voice's event sequence and output are held against.
class DirectVoice
{
public:
    DirectVoice();

    void setSampleRate (double newRate);
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }
    void startNote (float velocity, const juce::ADSR::Parameters& modEnvelope,
                    const juce::ADSR::Parameters& volEnvelope);
    void stopNote (bool allowTailOff);
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                 const VoiceSnapshot& snapshot);

    // Draws every Gaussian with the C library's functions from here on.
    void useLibraryMaths() noexcept { libraryMaths = true; }

    DirectBubblePool bubbles;

private:
    template <typename UniformSource>
    void renderWith (UniformSource& draws, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                     const VoiceSnapshot& snapshot);

    bool libraryMaths = false;
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    bool noteHeld = false;
    EventScheduler scheduler;
    OutputStage output;
    juce::ADSR modEnvelope, volEnvelope;
    juce::Random random;
};
