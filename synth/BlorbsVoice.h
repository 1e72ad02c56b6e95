#pragma once

#include "BubblePool.h"
#include "EnvelopeRun.h"
#include "EventScheduler.h"
#include "OutputStage.h"
#include "UniformDraws.h"
#include "VoiceParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One note's endless stochastic stream of bubbles, with its envelopes and its own random generator.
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
    void setRandomSeed (juce::int64 seed) noexcept;

    const BubblePool& getBubbles() const noexcept { return bubbles; }
    void setSpawnObserver (SpawnObserver observer) noexcept { bubbles.setSpawnObserver (observer); }
    const EventScheduler& getScheduler() const noexcept { return scheduler; }
    double getRenderSampleRate() const noexcept { return sampleRate; }
    bool isNoteHeld() const noexcept { return noteHeld; }
    const juce::ADSR& getVolEnvelope() const noexcept { return volEnvelope.getEnvelope(); }

private:
    // Samples scheduled before their bubbles are rendered in one run.
    static constexpr int chunkSize = 256;

    void renderChunk (float* left, float* right, int numSamples, const VoiceSnapshot& snapshot) noexcept;

    BubblePool bubbles;
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    bool noteHeld = false;
    EventScheduler scheduler;
    OutputStage output;
    EnvelopeRun modEnvelope, volEnvelope;
    juce::Random random;
    VoiceParameters parameters;

    // Gaussians worked out ahead at most this many samples at a time, and at least this many.
    static constexpr int gaussianRun = UniformDraws::mostAhead / 2, shortestGaussianRun = 4;

    std::array<float, chunkSize> modLevels {}, volumeLevels {}, leftSums {}, rightSums {};
    std::array<float, gaussianRun> firstDraws {}, secondDraws {}, gaussians {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsVoice)
};
