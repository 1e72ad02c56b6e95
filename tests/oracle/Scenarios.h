#pragma once

#include "synth/VoiceParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Parameter settings as real values, by ID, and the worst case the tests, benchmarks and soak share.
using ParameterSettings = std::vector<std::pair<const char*, float>>;

// Rate at its floor with full jitter, the cap at 128, a secondary after every event, and the
// biggest, brightest, loudest bubbles: with eight held notes about a thousand bubbles sound.
inline const ParameterSettings densestSettings { { "rate", 0.002f },        { "rateBW", 1.0f },
                                                 { "maxBlorbs", 128.0f },   { "secondaryEvent", 1.0f },
                                                 { "secondaryProb", 1.0f }, { "radius", 0.02f },
                                                 { "brightness", 1.0f },    { "ampScale", 500.0f } };

inline void applySettings (juce::AudioProcessorValueTreeState& tree, const ParameterSettings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// The same settings as the plain values a voice's stream takes, over the table's defaults.
inline VoiceParameters::Values plainValues (const ParameterSettings& settings)
{
    auto values = VoiceParameters::defaults();

    for (const auto& [id, value] : settings)
        values[parameterIndex (id)] = value;

    return values;
}
