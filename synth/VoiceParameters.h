#pragma once

#include "VoiceSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A voice's lock-free view of the parameter tree: every parameter's atomic value, looked up once
// from the parameter table, read into the plain settings a voice's stream takes.
class VoiceParameters
{
public:
    // Every parameter's real value, in the table's order.
    using Values = VoiceSettings::Values;

    explicit VoiceParameters (juce::AudioProcessorValueTreeState& tree);

    // The 18 settings read at the start of every render call.
    VoiceSnapshot readSnapshot() const noexcept { return snapshotOf (read()); }

    // The envelope settings read at note start.
    Envelope::Parameters readModEnvelope() const noexcept { return modEnvelopeOf (read()); }
    Envelope::Parameters readVolEnvelope() const noexcept { return volEnvelopeOf (read()); }

    // The same from values held anywhere, a test's or a tool's: no tree needed.
    static VoiceSnapshot snapshotOf (const Values& values) noexcept
    {
        return VoiceSettings::snapshotOf (values);
    }
    static Envelope::Parameters modEnvelopeOf (const Values& v) noexcept
    {
        return VoiceSettings::modEnvelopeOf (v);
    }
    static Envelope::Parameters volEnvelopeOf (const Values& v) noexcept
    {
        return VoiceSettings::volEnvelopeOf (v);
    }
    static Values defaults() noexcept { return VoiceSettings::defaults(); }

private:
    Values read() const noexcept;

    std::array<const std::atomic<float>*, parameterTable.size()> values {};
};
