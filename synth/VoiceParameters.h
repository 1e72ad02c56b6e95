#pragma once

#include "VoiceSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// A voice's lock-free view of the parameter tree: every parameter's atomic value, looked up once
// from the parameter table; and the plain settings a voice's stream takes, made from values.
class VoiceParameters
{
public:
    // Every parameter's real value, in the table's order.
    using Values = std::array<float, parameterTable.size()>;

    explicit VoiceParameters (juce::AudioProcessorValueTreeState& tree);

    // The 18 settings read at the start of every render call.
    VoiceSnapshot readSnapshot() const noexcept { return snapshotOf (read()); }

    // The envelope settings read at note start.
    juce::ADSR::Parameters readModEnvelope() const noexcept { return modEnvelopeOf (read()); }
    juce::ADSR::Parameters readVolEnvelope() const noexcept { return volEnvelopeOf (read()); }

    // The same from values held anywhere, a test's or a tool's: no tree needed.
    static VoiceSnapshot snapshotOf (const Values& values) noexcept;
    static juce::ADSR::Parameters modEnvelopeOf (const Values& values) noexcept;
    static juce::ADSR::Parameters volEnvelopeOf (const Values& values) noexcept;

    // The table's defaults.
    static Values defaults() noexcept;

private:
    Values read() const noexcept;

    std::array<const std::atomic<float>*, parameterTable.size()> values {};
};
