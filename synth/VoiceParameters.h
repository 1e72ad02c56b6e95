#pragma once

#include "VoiceSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A voice's lock-free view of the parameter tree: the atomic values, looked up once by ID.
class VoiceParameters
{
public:
    explicit VoiceParameters (juce::AudioProcessorValueTreeState& tree);

    // The 18 settings read at the start of every render call.
    VoiceSnapshot readSnapshot() const noexcept;

    // The envelope settings read at note start.
    juce::ADSR::Parameters readModEnvelope() const noexcept;
    juce::ADSR::Parameters readVolEnvelope() const noexcept;

private:
    using Value = const std::atomic<float>*;

    Value radius, radiusBW, depth, depthBW, pitchRise, rate, rateBW, brightness, width, field, maxBlorbs,
        masterVol, secondaryEvent, modAmount, secondaryProb, secondaryDelay, ampScale, phaseOffset;
    Value modAttack, modDecay, modSustain, modRelease, volAttack, volDecay, volSustain, volRelease;
};
