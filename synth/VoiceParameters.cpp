#include "VoiceParameters.h"

VoiceParameters::VoiceParameters (juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        values[i] = tree.getRawParameterValue (parameterTable[i].id);
        jassert (values[i] != nullptr);
    }
}

VoiceParameters::Values VoiceParameters::read() const noexcept
{
    Values v;

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = values[i]->load();

    return v;
}
