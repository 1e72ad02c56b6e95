#pragma once

#include "VoiceSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// A voice's lock-free view of the parameter tree: every parameter's atomic value, looked up once
// from the parameter table.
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
    // The value of a parameter, found in the table when the code is compiled.
    template <const char* const& id>
    float value() const noexcept
    {
        constexpr auto index = parameterIndex (id);
        return values[index]->load();
    }

    std::array<const std::atomic<float>*, parameterTable.size()> values {};
};
